// Key search (S): the search window, and the page refilled around the record found.
#pragma once

#include <cstdint>

namespace vorlent {

// 1 when Get Greater or Equal failed (its error has been shown), otherwise 0 (Esc included).
int16_t SearchByKey();

}  // namespace vorlent
