// Requests to the record manager the way Vorlent makes them: a 28-byte parameter block in a
// mapped data segment, DS:DX pointing at it, interrupt 7Bh.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/btrieve/bytes.h"
#include "platform/btrieve/single_user.h"
#include "platform/btrieve/status.h"
#include "platform/pc/simulated_pc.h"

namespace vorlent::btrieve {

class ParameterBlockClient {
 public:
  // Offsets of the buffers in the segment.
  static constexpr uint16_t kBlock = 0x0000, kStatus = 0x0020, kPosition = 0x0040, kKey = 0x0100,
                            kData = 0x0200;
  static constexpr uint16_t kSegment = 0x3000;

  explicit ParameterBlockClient(SimulatedPc& pc) : pc_(pc) {
    pc_.MapSegment(kSegment, memory_, sizeof memory_);
  }

  // One request; the far pointers can be overridden to test their checks.
  int16_t Call(int operation, int key_number, uint16_t data_length) {
    uint8_t* b = memory_ + kBlock;
    ParameterBlock block(b);
    block.SetPointer(block_field::kDataBuffer, {kData, kSegment});
    block.SetDataLength(data_length);
    block.SetPointer(block_field::kPositionPlus38, {kPosition + 38, kSegment});
    block.SetPointer(block_field::kPositionBlock, {kPosition, kSegment});
    block.SetWord(block_field::kOperation, static_cast<uint16_t>(operation));
    block.SetPointer(block_field::kKeyBuffer, {kKey, kSegment});
    block.SetByte(block_field::kKeyLength, 255);
    block.SetByte(block_field::kKeyNumber, static_cast<uint8_t>(key_number));
    block.SetPointer(block_field::kStatusWord, {kStatus, kSegment});
    block.SetWord(block_field::kInterface, kInterfaceIdentifier);
    if (tamper_offset >= 0) PutLe16(b + tamper_offset, tamper_value);
    PutLe16(memory_ + kStatus, 0xFFFF);
    Registers r;
    r.ds = kSegment;
    r.dx = kBlock;
    pc_.Interrupt(kSingleUserInterrupt, r);
    returned_length = block.DataLength();
    return static_cast<int16_t>(Le16(memory_ + kStatus));
  }
  int16_t Open(const std::string& path) {
    std::memset(key(), 0, 255);
    std::memcpy(key(), path.data(), std::min<size_t>(path.size(), 254));
    return Call(0, 0, 0);
  }
  uint8_t* key() { return memory_ + kKey; }
  uint8_t* data() { return memory_ + kData; }
  std::string Data() const {
    return std::string(reinterpret_cast<const char*>(memory_ + kData), returned_length);
  }

  uint16_t returned_length = 0;
  int tamper_offset = -1;  // a parameter block word to overwrite before the call
  uint16_t tamper_value = 0;

 private:
  SimulatedPc& pc_;
  uint8_t memory_[0x10000] = {};
};

}  // namespace vorlent::btrieve
