// Where a run of text ends in the program's output, looked at eight bytes at a time: most of
// what the tracker and the modes model read is lines of text, so this is the pass-through's
// hot path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vorlent {

namespace text_runs {

// The end of the run from `from`: the first byte below 20h (and, with kStopAtDel, 7Fh), or
// `length`.
template <bool kStopAtDel>
size_t RunEnd(const char* bytes, size_t from, size_t length) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighs = 0x8080808080808080;
  while (from + 8 <= length) {
    uint64_t word;
    std::memcpy(&word, bytes + from, 8);
    // A byte below 20h (or equal to 7Fh) leaves its high bit in these.
    uint64_t stops = (word - 0x20 * kOnes) & ~word & kHighs;
    if constexpr (kStopAtDel) {
      uint64_t as_del = word ^ (0x7F * kOnes);
      stops |= (as_del - kOnes) & ~as_del & kHighs;
    }
    if (stops != 0) break;
    from += 8;
  }
  while (from < length) {
    auto b = static_cast<unsigned char>(bytes[from]);
    if (b < 0x20 || (kStopAtDel && b == 0x7F)) break;
    ++from;
  }
  return from;
}

}  // namespace text_runs

// Printing bytes: 20h and above.
inline size_t PrintingRunEnd(const char* bytes, size_t from, size_t length) {
  return text_runs::RunEnd<false>(bytes, from, length);
}

// Text: printing bytes but DEL (7Fh), which is a control character.
inline size_t TextRunEnd(const char* bytes, size_t from, size_t length) {
  return text_runs::RunEnd<true>(bytes, from, length);
}

}  // namespace vorlent
