// The record manager's data compression: a record's stored image is a sequence of items,
// alternating and starting with a literal item. A literal item is a 16-bit little-endian count
// n and n bytes taken as they are; a repeat item is a 16-bit count n and one byte that stands
// n times. A literal item may be empty (between two runs); an image may end after either kind.
// The decoded length is stored nowhere: only decoding tells it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/btrieve/bytes.h"

namespace vorlent::btrieve {

// Longest decoded record: what a 16-bit data length can return.
inline constexpr uint32_t kMaxDecodedRecord = 65535;

enum class DecodeResult {
  kDecoded,
  kItemPastImage,  // an item's count or bytes run past the stored image
  kTooLong,        // the record would be longer than `limit` bytes
};

// Appends the decoded record of `image` to `out`, at most `limit` bytes of it. On failure
// `out` is left as it was.
DecodeResult DecodeRunLength(Bytes image, uint32_t limit, std::vector<uint8_t>* out);

// The decoded length of `image`, or -1 when it does not decode within `limit` bytes.
long DecodedLength(Bytes image, uint32_t limit);

// Appends the stored image of `record` to `out`: runs of five or more equal bytes become
// repeat items, everything else literal items.
void EncodeRunLength(const uint8_t* record, size_t length, std::vector<uint8_t>* out);

}  // namespace vorlent::btrieve
