// A fast 64-bit checksum (XXH3): it finds damage in cache files and tells file states apart,
// and is no defence against forgery (what it guards is the user's alone).
#pragma once

#include <cstddef>
#include <cstdint>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace vorlent::btrieve {

inline uint64_t Checksum(const void* data, size_t size, uint64_t seed = 0) {
  return XXH3_64bits_withSeed(data, size, seed);
}

}  // namespace vorlent::btrieve
