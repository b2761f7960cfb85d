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

constexpr uint8_t kDeclaredKeyLength = 255;

static_assert(kKeyBufferBytes >= kDeclaredKeyLength,
              "the record manager may write as many key bytes as the block declares");

// A far pointer to `offset` in Vorlent's data segment.
FarPointer InDataSegment(long offset) {
  return {static_cast<uint16_t>(offset), kVorlentDataSegment};
}

void Detect() {
  TheRecordManagerDetection.detectionDone = true;
  TheRecordManagerDetection.multiUser = false;
  Registers regs;
  regs.ax = 0x3000;
  ThePc().Interrupt(0x21, regs);
  if (regs.al() < 3) return;  // no multiplex interrupt before DOS 3
  regs = Registers{};
  regs.ax = kMultiUserDetect;
  ThePc().Interrupt(kMultiplexInterrupt, regs);
  TheRecordManagerDetection.multiUser = regs.al() == kMultiUserPresentAnswer;
}

bool SingleUserLoaded() {
  Registers regs;
  regs.ax = 0x3500 | kSingleUserInterrupt;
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
    ThePc().Interrupt(kMultiplexInterrupt, regs);
    if (regs.al() == 0) break;
    Registers yield;
    yield.ax = kYieldFunction;
    ThePc().Interrupt(kYieldInterrupt, yield);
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

  ParameterBlock block(segment.parameterBlock);
  block.SetPointer(block_field::kDataBuffer, InDataSegment(data_at));
  block.SetDataLength(*data_length);
  block.SetPointer(block_field::kPositionPlus38, InDataSegment(position_at + 38));
  block.SetPointer(block_field::kPositionBlock, InDataSegment(position_at));
  block.SetWord(block_field::kOperation, static_cast<uint16_t>(operation));
  block.SetPointer(block_field::kKeyBuffer, InDataSegment(key_at));
  block.SetByte(block_field::kKeyLength, kDeclaredKeyLength);
  block.SetByte(block_field::kKeyNumber, static_cast<uint8_t>(key_number & 0xFF));
  block.SetPointer(block_field::kStatusWord, InDataSegment(status_at));
  block.SetWord(block_field::kInterface, kInterfaceIdentifier);

  Registers regs;
  regs.ds = kVorlentDataSegment;
  regs.dx = static_cast<uint16_t>(block_at);
  if (TheRecordManagerDetection.multiUser) {
    CallMultiUser(regs);
  } else {
    ThePc().Interrupt(kSingleUserInterrupt, regs);
  }

  *data_length = block.DataLength();
  return static_cast<int16_t>(segment.statusWord);
}

}  // namespace vorlent
