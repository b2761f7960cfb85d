// An independent statement of Btrieve key order for the tests: each type's value is decoded
// into numbers or text and compared as such, not through the record manager's ordered forms.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/btrieve/file_layout.h"

namespace vorlent::btrieve {

// <0, 0, >0 as record `a` sorts before, with or after record `b` by `key`.
int ReferenceCompare(const KeyDefinition& key, const std::vector<CollatingSequence>& acs,
                     const uint8_t* a, const uint8_t* b);

// True when `key` leaves the record out (null and manual keys).
bool ReferenceExcluded(const KeyDefinition& key, const uint8_t* record);

}  // namespace vorlent::btrieve
