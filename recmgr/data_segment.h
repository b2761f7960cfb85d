// Vorlent's data segment: the one static region, mapped as segment kVorlentDataSegment, in which
// every buffer handed to the record manager lies, so that the parameter block's far pointers
// (offset word, segment word) can name them.
#pragma once

#include <cstdint>

#include "platform/pc/pc.h"

namespace vorlent {

// The parameter block and the position block have the sizes of the record manager's
// interface (platform/pc/parameter_block.h).
inline constexpr int kDataBufferBytes = 4096;
// The key buffer is as long as the key buffer length that every request declares (255), so
// that no record manager can write past it.
inline constexpr int kKeyBufferBytes = 255;

struct DataSegment {
  uint8_t parameterBlock[kParameterBlockBytes];
  uint16_t statusWord;
  uint8_t positionBlock[kPositionBlockBytes];
  uint8_t dataBuffer[kDataBufferBytes];
  uint8_t keyBuffer[kKeyBufferBytes];
};

extern DataSegment TheDataSegment;

// Maps TheDataSegment as segment kVorlentDataSegment on the bound PC.
void MapDataSegment();

// The offset of `p` in the data segment when `length` bytes from `p` lie inside it, else -1.
long DataSegmentOffset(const void* p, uint32_t length);

}  // namespace vorlent
