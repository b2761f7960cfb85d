// Asks the kernel to back a large buffer with huge pages: the indexes and records are read in
// key order, which is random order in memory, and small pages would cost a TLB miss a record.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace vorlent::btrieve {

// Call before the buffer is first written; a hint only, without effect on small buffers.
inline void AdviseHugePages(const void* data, size_t size) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace vorlent::btrieve
