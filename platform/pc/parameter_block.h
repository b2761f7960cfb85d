// The record manager's interface, as both sides of its interrupt see it: the 28-byte parameter
// block that the caller fills and points DS:DX at, and the interrupts and functions that hand it
// over. Vorlent fills it (recmgr/record_manager_call.cc); the single-user record manager, the
// multi-user transport and the tests' record manager read it and write their answers into it.
//
// The block, little-endian; a far pointer is an offset word, then a segment word:
//    0  far pointer to the data buffer
//    4  data length: in, the room in (or the bytes passed in) the data buffer; out, the bytes
//       returned
//    6  far pointer to the position block plus 38 bytes
//   10  far pointer to the 128-byte position block
//   14  operation code
//   16  far pointer to the key buffer
//   20  key buffer length (byte)
//   21  key number (byte)
//   22  far pointer to the status word, into which the record manager writes the status
//   26  interface identifier 6176h
//
// Single-user: interrupt 7Bh, whose vector's offset is 0033h while a record manager is loaded.
// Multi-user: the multiplex interrupt 2Fh. AX=AB00h asks whether the multi-user record manager
// is there, which answers AL=4Dh ('M'). AX=AB01h carries a request from a caller that has no
// process id yet, AX=AB02h one with the process id in BX; BX holds the id on return, and AL is
// not 0 while the record manager wants the same request again, the caller yielding on
// interrupt 7Fh with AX=0200h in between.
#pragma once

#include <cstdint>

namespace vorlent {

inline constexpr int kParameterBlockBytes = 28;
inline constexpr int kPositionBlockBytes = 128;
inline constexpr uint16_t kInterfaceIdentifier = 0x6176;

// Where each field of the block starts.
namespace block_field {
inline constexpr int kDataBuffer = 0;
inline constexpr int kDataLength = 4;
inline constexpr int kPositionPlus38 = 6;
inline constexpr int kPositionBlock = 10;
inline constexpr int kOperation = 14;
inline constexpr int kKeyBuffer = 16;
inline constexpr int kKeyLength = 20;
inline constexpr int kKeyNumber = 21;
inline constexpr int kStatusWord = 22;
inline constexpr int kInterface = 26;
}  // namespace block_field

// The single-user record manager's interrupt, and its vector's offset while it is loaded.
inline constexpr uint8_t kSingleUserInterrupt = 0x7B;
inline constexpr uint16_t kSingleUserVectorOffset = 0x0033;

// The multi-user record manager on the multiplex interrupt: its function (AH) and what AX asks.
inline constexpr uint8_t kMultiplexInterrupt = 0x2F;
inline constexpr uint8_t kMultiUserFunction = 0xAB;
inline constexpr uint16_t kMultiUserDetect = 0xAB00;
inline constexpr uint16_t kMultiUserFirstRequest = 0xAB01;
inline constexpr uint16_t kMultiUserRequest = 0xAB02;
// AL after kMultiUserDetect while the multi-user record manager is there.
inline constexpr uint8_t kMultiUserPresentAnswer = 0x4D;  // 'M'
// The yield between repeated multi-user requests.
inline constexpr uint8_t kYieldInterrupt = 0x7F;
inline constexpr uint16_t kYieldFunction = 0x0200;

struct FarPointer {
  uint16_t offset = 0;
  uint16_t segment = 0;
};

// The fields of a parameter block at `bytes` (kParameterBlockBytes of them), read and written
// in the block's own byte order. ReadOnlyParameterBlock reads a block it may not change.
template <typename Bytes>
class BasicParameterBlock {
 public:
  explicit BasicParameterBlock(Bytes* bytes) : bytes_(bytes) {}

  uint16_t Word(int at) const { return static_cast<uint16_t>(bytes_[at] | (bytes_[at + 1] << 8)); }
  void SetWord(int at, uint16_t value) {
    bytes_[at] = static_cast<uint8_t>(value & 0xFF);
    bytes_[at + 1] = static_cast<uint8_t>(value >> 8);
  }
  uint8_t Byte(int at) const { return bytes_[at]; }
  void SetByte(int at, uint8_t value) { bytes_[at] = value; }
  FarPointer Pointer(int at) const { return {Word(at), Word(at + 2)}; }
  void SetPointer(int at, FarPointer p) {
    SetWord(at, p.offset);
    SetWord(at + 2, p.segment);
  }

  // The fields that every side reads.
  uint16_t DataLength() const { return Word(block_field::kDataLength); }
  void SetDataLength(uint16_t length) { SetWord(block_field::kDataLength, length); }
  int16_t Operation() const { return static_cast<int16_t>(Word(block_field::kOperation)); }
  uint8_t KeyLength() const { return Byte(block_field::kKeyLength); }
  uint8_t KeyNumber() const { return Byte(block_field::kKeyNumber); }
  bool SpeaksThisInterface() const { return Word(block_field::kInterface) == kInterfaceIdentifier; }
  // The position block pointer plus 38 points 38 bytes into the same position block.
  bool PositionPlus38Agrees() const {
    const FarPointer plus = Pointer(block_field::kPositionPlus38);
    const FarPointer block = Pointer(block_field::kPositionBlock);
    return plus.segment == block.segment && plus.offset == static_cast<uint16_t>(block.offset + 38);
  }

  Bytes* bytes() const { return bytes_; }

 private:
  Bytes* bytes_;
};
using ParameterBlock = BasicParameterBlock<uint8_t>;
using ReadOnlyParameterBlock = BasicParameterBlock<const uint8_t>;

}  // namespace vorlent
