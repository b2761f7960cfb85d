// RecordManagerCall: the one place that knows how the record manager is reached. It detects
// once whether the multi-user record manager answers on the multiplex interrupt, checks on every
// single-user call that the 7Bh vector points at a loaded record manager, fills the 28-byte
// parameter block in the data segment and hands it over by software interrupt.
#include "recmgr/record_manager_call.h"

#include <cassert>

#include "platform/pc/pc.h"
#include "recmgr/data_segment.h"

namespace vorlent {

RecordManagerDetection TheRecordManagerDetection;

namespace {

constexpr uint8_t kMultiplexVector = 0x2F;
constexpr uint8_t kYieldVector = 0x7F;
constexpr uint16_t kMultiUserPresent = 0xAB00;
constexpr uint16_t kMultiUserFirstRequest = 0xAB01;
constexpr uint16_t kMultiUserRequest = 0xAB02;
constexpr uint8_t kMultiUserAnswer = 0x4D;  // 'M'
constexpr uint8_t kDeclaredKeyLength = 255;

// Offsets of the parameter block's fields.
constexpr int kBlockDataBuffer = 0;
constexpr int kBlockDataLength = 4;
constexpr int kBlockPositionPlus38 = 6;
constexpr int kBlockPositionBlock = 10;
constexpr int kBlockOperation = 14;
constexpr int kBlockKeyBuffer = 16;
constexpr int kBlockKeyLength = 20;
constexpr int kBlockKeyNumber = 21;
constexpr int kBlockStatus = 22;
constexpr int kBlockInterface = 26;

static_assert(kKeyBufferBytes >= kDeclaredKeyLength,
              "the record manager may write as many key bytes as the block declares");

void PutWord(uint8_t* block, int at, uint16_t value) {
  block[at] = static_cast<uint8_t>(value & 0xFF);
  block[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t GetWord(const uint8_t* block, int at) {
  return static_cast<uint16_t>(block[at] | (block[at + 1] << 8));
}

void PutFarPointer(uint8_t* block, int at, long offset) {
  PutWord(block, at, static_cast<uint16_t>(offset));
  PutWord(block, at + 2, kVorlentDataSegment);
}

void Detect() {
  TheRecordManagerDetection.detectionDone = true;
  TheRecordManagerDetection.multiUser = false;
  Registers regs;
  regs.ax = 0x3000;
  ThePc().Interrupt(0x21, regs);
  if (regs.al() < 3) return;  // no multiplex interrupt before DOS 3
  regs = Registers{};
  regs.ax = kMultiUserPresent;
  ThePc().Interrupt(kMultiplexVector, regs);
  TheRecordManagerDetection.multiUser = regs.al() == kMultiUserAnswer;
}

bool SingleUserLoaded() {
  Registers regs;
  regs.ax = 0x3500 | kSingleUserVector;
  ThePc().Interrupt(0x21, regs);
  return regs.bx == kSingleUserVectorOffset;
}

void CallMultiUser(Registers& regs) {
  uint16_t process_id = TheRecordManagerDetection.processId;
  const uint16_t block_dx = regs.dx;
  // The record manager answers a non-zero AL while it wants the same request again; it is
  // given the processor through the yield interrupt in between.
  for (;;) {
    regs.ax = process_id == 0 ? kMultiUserFirstRequest : kMultiUserRequest;
    regs.bx = process_id;
    regs.ds = kVorlentDataSegment;
    regs.dx = block_dx;
    ThePc().Interrupt(kMultiplexVector, regs);
    if (regs.al() == 0) break;
    Registers yield;
    yield.ax = 0x0200;
    ThePc().Interrupt(kYieldVector, yield);
  }
  if (TheRecordManagerDetection.processId == 0) TheRecordManagerDetection.processId = regs.bx;
}

}  // namespace

int16_t RecordManagerCall(int16_t operation, uint8_t* position_block, uint8_t* data_buffer,
                          uint16_t* data_length, uint8_t* key_buffer, int16_t key_number) {
  DataSegment& segment = TheDataSegment;
  segment.statusWord = 0;
  if (!TheRecordManagerDetection.detectionDone) Detect();
  if (!TheRecordManagerDetection.multiUser && !SingleUserLoaded()) return kStatusNotLoaded;

  // Every buffer must be nameable by a far pointer into the data segment; anything else would
  // let the record manager read or write memory that is not ours.
  const long data_at = DataSegmentOffset(data_buffer, *data_length);
  const long position_at = DataSegmentOffset(position_block, kPositionBlockBytes);
  const long key_at = DataSegmentOffset(key_buffer, kDeclaredKeyLength);
  const long status_at = DataSegmentOffset(&segment.statusWord, sizeof(segment.statusWord));
  const long block_at = DataSegmentOffset(segment.parameterBlock, kParameterBlockBytes);
  if (data_at < 0 || position_at < 0 || key_at < 0) return kStatusBufferOutsideSegment;
  // The status word and the block are the segment's own.
  assert(status_at >= 0 && block_at >= 0);

  uint8_t* block = segment.parameterBlock;
  PutFarPointer(block, kBlockDataBuffer, data_at);
  PutWord(block, kBlockDataLength, *data_length);
  PutFarPointer(block, kBlockPositionPlus38, position_at + 38);
  PutFarPointer(block, kBlockPositionBlock, position_at);
  PutWord(block, kBlockOperation, static_cast<uint16_t>(operation));
  PutFarPointer(block, kBlockKeyBuffer, key_at);
  block[kBlockKeyLength] = kDeclaredKeyLength;
  block[kBlockKeyNumber] = static_cast<uint8_t>(key_number & 0xFF);
  PutFarPointer(block, kBlockStatus, status_at);
  PutWord(block, kBlockInterface, kInterfaceIdentifier);

  Registers regs;
  regs.ds = kVorlentDataSegment;
  regs.dx = static_cast<uint16_t>(block_at);
  if (TheRecordManagerDetection.multiUser) {
    CallMultiUser(regs);
  } else {
    ThePc().Interrupt(kSingleUserVector, regs);
  }

  *data_length = GetWord(block, kBlockDataLength);
  return static_cast<int16_t>(segment.statusWord);
}

}  // namespace vorlent
