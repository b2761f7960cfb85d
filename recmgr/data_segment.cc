// Vorlent's data segment: the static region that holds every buffer the record manager is
// handed, and the mapping that lets far pointers (segment kVorlentDataSegment, offset) name them.
#include "recmgr/data_segment.h"

#include <cstdint>

namespace vorlent {

static_assert(sizeof(DataSegment) <= 0x10000, "a segment holds at most 64 KB");

DataSegment TheDataSegment;

void MapDataSegment() {
  ThePc().MapSegment(kVorlentDataSegment, &TheDataSegment, sizeof(TheDataSegment));
}

long DataSegmentOffset(const void* p, uint32_t length) {
  const auto base = reinterpret_cast<uintptr_t>(&TheDataSegment);
  const auto where = reinterpret_cast<uintptr_t>(p);
  if (where < base) return -1;
  const uintptr_t offset = where - base;
  if (offset > sizeof(DataSegment) || length > sizeof(DataSegment) - offset) return -1;
  return static_cast<long>(offset);
}

}  // namespace vorlent
