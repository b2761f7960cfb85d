// The record operations: which statuses each accepts, what it does to lastDirection, which it
// reports in the error window and with what text, and how Get Position and Get Direct move a
// position through their slot.
#include "recmgr/record_operations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "recmgr/data_segment.h"
#include "recmgr/record_manager_call.h"
#include "screen/video.h"
#include "tests/support/test_record_manager.h"
#include "tests/support/vorlent_state.h"

namespace vorlent {
namespace {

using testing::TestRecordManager;
namespace ops = operations;

// Runs the record operations against a test record manager whose answers can be set, and checks
// what callers depend on: 0 for accepted or 1 for refused, the status, the direction and the
// message. They all work through TheRecordAccess, whose buffers and dataLength serve as both input
// and output, so a test has to set dataLength again when an earlier answer has shortened it. The
// error window waits for a key; tests queue an Esc and count the keys left to learn whether it
// appeared.
class RecordOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BindPc(pc);
    // Needed because a refused operation may open the error window, which draws on the screen.
    SelectVideoMemory();
    testing::ResetVorlentState();
    BindRecordAccess();
    // Room enough for the longest record below, "washer record", at 13 bytes.
    TheRecordAccess.dataLength = 20;
    manager.AddFile("PARTS.DAT",
                    {{"bolt", "bolt record"}, {"nut", "nut record"}, {"washer", "washer record"}});
  }

  // Returns void because ASSERT_EQ can only be used in a function that does.
  void OpenParts() {
    std::strcpy(reinterpret_cast<char*>(TheRecordAccess.keyBuffer), "PARTS.DAT");
    ASSERT_EQ(RecordOpen(), 0);
  }

  SimulatedPc pc;
  TestRecordManager manager{pc};
};

// Turns an operation code from the table into the call it stands for. The slot matters to Get
// Position and Get Direct alone. An unlisted code gives -1, which matches neither result in the
// table.
int16_t RunOperation(int16_t operation, uint8_t* slot) {
  switch (operation) {
    case ops::kOpen:
      return RecordOpen();
    case ops::kClose:
      return RecordClose();
    case ops::kGetNext:
      return RecordGetNext();
    case ops::kGetPrevious:
      return RecordGetPrevious();
    case ops::kGetGreaterOrEqual:
      return RecordGetGreaterOrEqual();
    case ops::kGetFirst:
      return RecordGetFirst();
    case ops::kGetLast:
      return RecordGetLast();
    case ops::kGetPosition:
      return RecordGetPosition(slot);
    case ops::kGetDirect:
      return RecordGetDirect(slot);
  }
  return -1;
}

TEST_F(RecordOperationsTest, StatusesDecideResultDirectionAndMessage) {
  using D = LastDirection;
  // Status 22 is accepted wherever it is listed. Status 9 is accepted by the operations that move
  // through the file or search it, but refused by Open, Close, Get Position and Get Direct. Only
  // an accepted Get Next sets the direction forward; accepted Get Previous, Get First and Get Last
  // set it backward. Close is the one operation that refuses without a message.
  struct Case {
    int16_t operation;
    int16_t status;
    int16_t result;
    LastDirection direction;  // None: left as it was
    const char* message;      // "" when nothing is shown
  } cases[] = {
      {ops::kOpen, 0, 0, D::kNone, ""},
      {ops::kOpen, 22, 0, D::kNone, ""},
      {ops::kOpen, 9, 1, D::kNone, "Btrieve error code (9), during Open."},
      {ops::kOpen, 12, 1, D::kNone, "Btrieve error code (12), during Open."},
      {ops::kOpen, 20, 1, D::kNone, "Btrieve is not loaded."},
      {ops::kClose, 0, 0, D::kNone, ""},
      {ops::kClose, 22, 0, D::kNone, ""},
      {ops::kClose, 3, 1, D::kNone, ""},
      {ops::kClose, 9, 1, D::kNone, ""},
      {ops::kClose, 20, 1, D::kNone, ""},
      {ops::kGetNext, 0, 0, D::kForward, ""},
      {ops::kGetNext, 9, 0, D::kForward, ""},
      {ops::kGetNext, 22, 0, D::kForward, ""},
      {ops::kGetNext, 8, 1, D::kNone, "Btrieve error code (8), during Get Next."},
      {ops::kGetNext, 20, 1, D::kNone, "Btrieve is not loaded."},
      {ops::kGetPrevious, 0, 0, D::kBackward, ""},
      {ops::kGetPrevious, 9, 0, D::kBackward, ""},
      {ops::kGetPrevious, 22, 0, D::kBackward, ""},
      {ops::kGetPrevious, 5, 1, D::kNone, "Btrieve error code (5), during Get Previous."},
      {ops::kGetFirst, 0, 0, D::kBackward, ""},
      {ops::kGetFirst, 9, 0, D::kBackward, ""},
      {ops::kGetFirst, 2, 1, D::kNone, "Btrieve error code (2), during Get First."},
      {ops::kGetLast, 9, 0, D::kBackward, ""},
      {ops::kGetLast, 22, 0, D::kBackward, ""},
      {ops::kGetLast, 43, 1, D::kNone, "Btrieve error code (43), during Get Last."},
      {ops::kGetGreaterOrEqual, 0, 0, D::kNone, ""},
      {ops::kGetGreaterOrEqual, 9, 0, D::kNone, ""},
      {ops::kGetGreaterOrEqual, 22, 0, D::kNone, ""},
      {ops::kGetGreaterOrEqual, 4, 1, D::kNone,
       "Btrieve error code (4), during Get Greater or Equal."},
      {ops::kGetPosition, 0, 0, D::kNone, ""},
      {ops::kGetPosition, 22, 0, D::kNone, ""},
      {ops::kGetPosition, 9, 1, D::kNone, "Btrieve error code (9), during Get Position."},
      {ops::kGetDirect, 0, 0, D::kNone, ""},
      {ops::kGetDirect, 22, 0, D::kNone, ""},
      {ops::kGetDirect, 9, 1, D::kNone, "Btrieve error code (9), during Get Direct."},
      {ops::kGetDirect, -1, 1, D::kNone, "Btrieve error code (-1), during Get Direct."},
      {ops::kGetDirect, 20, 1, D::kNone, "Btrieve is not loaded."},
  };
  manager.InstallSingleUser();
  // From either direction, so that a direction set wrongly or reset shows.
  for (const Case& c : cases) {
    // With one starting direction some mistakes would stay hidden: if Get Next answered 8 and
    // still set forward, only the run that began with backward would notice.
    for (const LastDirection before : {D::kForward, D::kBackward}) {
      SCOPED_TRACE(std::to_string(c.operation) + " answered " + std::to_string(c.status) +
                   " after direction " + std::to_string(static_cast<int>(before)));
      TheRecordAccess.lastDirection = before;
      // Emptied so that a message from the case before cannot pass for one from this case.
      TheRecordAccess.message[0] = '\0';
      // Drops any answer still waiting, so that this operation meets only the status set for it.
      manager.ClearAnswers();
      manager.AnswerStatus(c.operation, c.status);
      pc.PushKey(27);  // for the error window, when one is shown
      uint8_t slot[kPositionSlotBytes] = {};
      EXPECT_EQ(RunOperation(c.operation, slot), c.result);
      EXPECT_EQ(TheRecordAccess.status, c.status);
      EXPECT_EQ(TheRecordAccess.currentOperation, c.operation);
      // kNone in the table is a marker for "unchanged", so the direction set before the call is
      // expected then.
      EXPECT_EQ(TheRecordAccess.lastDirection, c.direction == D::kNone ? before : c.direction);
      EXPECT_STREQ(TheRecordAccess.message, c.message);
      const bool shown = c.message[0] != '\0';
      // The window takes the Esc when it is shown; otherwise the key is still there.
      EXPECT_EQ(pc.keys_pending(), shown ? 0 : 1);
      // Function 08h of interrupt 21h reads one key without echo. An Esc left over would close the
      // next case's window and upset its key count.
      while (pc.keys_pending() > 0) {
        Registers r;
        r.ax = 0x0800;
        pc.Interrupt(0x21, r);
      }
    }
  }
}

TEST_F(RecordOperationsTest, WithoutRecordManagerOpenSaysSoAndCloseIsSilent) {
  // No manager is installed, so the status comes from the failed detection and not from a set
  // answer.
  pc.PushKey(27);
  EXPECT_EQ(RecordOpen(), 1);
  EXPECT_STREQ(TheRecordAccess.message, "Btrieve is not loaded.");
  EXPECT_EQ(pc.keys_pending(), 0);
  // Cleared so that the empty message expected after Close cannot be hidden by the text Open left.
  TheRecordAccess.message[0] = '\0';
  pc.PushKey(27);
  EXPECT_EQ(RecordClose(), 1);
  EXPECT_EQ(TheRecordAccess.status, kStatusNotLoaded);
  EXPECT_STREQ(TheRecordAccess.message, "");
  EXPECT_EQ(pc.keys_pending(), 1);
}

TEST_F(RecordOperationsTest, GetPositionFillsItsSlotOnlyWhenAccepted) {
  manager.InstallSingleUser();
  OpenParts();
  ASSERT_EQ(RecordGetLast(), 0);
  uint8_t slot[kPositionSlotBytes];
  // Slot and data buffer get different fillings, so that the bytes found afterwards reveal their
  // source: AAh for an untouched slot, 55h for a copy of the buffer.
  std::memset(slot, 0xAA, sizeof slot);
  std::memset(TheRecordAccess.dataBuffer, 0x55, 16);
  manager.AnswerStatus(ops::kGetPosition, 9);
  pc.PushKey(27);
  EXPECT_EQ(RecordGetPosition(slot), 1);
  // A refusal leaves zeros, neither of the two fillings, so the slot is cleared and never holds a
  // stale position.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(slot), 8), std::string(8, '\0'));

  // The answer set above served one request; this one is carried out normally.
  ASSERT_EQ(RecordGetPosition(slot), 0);
  // Records count from 0 in the order they were added, so 2 is "washer". The position itself takes
  // 4 bytes, while 8 are copied from the data buffer to the slot.
  const uint32_t washer = TestRecordManager::PositionOf(2);
  EXPECT_EQ(std::memcmp(slot, &washer, 4), 0);
  EXPECT_EQ(std::memcmp(slot, TheRecordAccess.dataBuffer, 8), 0);
}

TEST_F(RecordOperationsTest, GetDirectHandsOverTheSlotAndMovesTheCurrentRecord) {
  manager.InstallSingleUser();
  OpenParts();
  uint8_t slot[kPositionSlotBytes];
  ASSERT_EQ(RecordGetLast(), 0);
  ASSERT_EQ(RecordGetPosition(slot), 0);
  // Moves away from "washer", so that reading it again can only come from the saved slot.
  ASSERT_EQ(RecordGetFirst(), 0);
  // Get First has shortened the length to the 11 bytes of "bolt record", too little for the 13 of
  // "washer record".
  TheRecordAccess.dataLength = 20;
  ASSERT_EQ(RecordGetDirect(slot), 0);
  EXPECT_EQ(
      std::string(reinterpret_cast<char*>(TheRecordAccess.dataBuffer), TheRecordAccess.dataLength),
      "washer record");
  // Shows that Get Direct moved the current record as well: the record before "washer" is "nut",
  // while nothing comes before "bolt", where Get First had stood.
  ASSERT_EQ(RecordGetPrevious(), 0);
  EXPECT_EQ(
      std::string(reinterpret_cast<char*>(TheRecordAccess.dataBuffer), TheRecordAccess.dataLength),
      "nut record");

  // Refused or not, the slot's 8 bytes went to the start of the data buffer first.
  const uint8_t odd[kPositionSlotBytes] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The invalid position is reported in the error window, which needs a key to close.
  pc.PushKey(27);
  EXPECT_EQ(RecordGetDirect(odd), 1);
  EXPECT_EQ(TheRecordAccess.status, TestRecordManager::kInvalidRecordAddress);
  EXPECT_EQ(std::memcmp(TheRecordAccess.dataBuffer, odd, 8), 0);
  EXPECT_STREQ(TheRecordAccess.message, "Btrieve error code (43), during Get Direct.");
}

TEST_F(RecordOperationsTest, ALengthAnsweredBeyondTheDataBufferIsNeverTheRoomDeclaredNext) {
  // A record manager that answers every request with a data length of its own choosing.
  uint16_t answered = 0;
  std::vector<uint16_t> declared;
  // Offset 0033h is what makes the handler count as a record manager. It refers to this test's
  // local variables, so no request may be made after the test body ends.
  pc.InstallHandler(
      0x7B,
      [&](Registers& regs) {
        uint8_t* block = pc.Resolve(regs.ds, regs.dx, kParameterBlockBytes);
        // The word at offset 4 of the block is the data length: the room declared on entry,
        // replaced by the answer before returning.
        declared.push_back(static_cast<uint16_t>(block[4] | (block[5] << 8)));
        block[4] = static_cast<uint8_t>(answered & 0xFF);
        block[5] = static_cast<uint8_t>(answered >> 8);
      },
      0x3000, 0x0033);
  for (uint16_t length : {uint16_t{4200}, uint16_t{0xFFFF}, uint16_t{4096}, uint16_t{30}}) {
    SCOPED_TRACE(length);
    // Each round makes two requests: the first declares 100 and receives the odd length, the
    // second shows what becomes of that length as room.
    declared.clear();
    TheRecordAccess.dataLength = 100;
    answered = length;
    ASSERT_EQ(RecordGetNext(), 0);
    // The cast compares the plain 16 bits, so FFFFh counts as 65535 and not as -1.
    EXPECT_EQ(static_cast<uint16_t>(TheRecordAccess.dataLength), length);  // kept as answered
    ASSERT_EQ(RecordGetNext(), 0);
    ASSERT_EQ(declared.size(), 2u);
    // The limit is applied when the room is declared, not when the answer is stored. Answered 30,
    // the next request declares 30; answered FFFFh, it declares kDataBufferBytes.
    EXPECT_EQ(declared[1], length > kDataBufferBytes ? kDataBufferBytes : length);
  }
}

TEST_F(RecordOperationsTest, PositionRequestsDeclareRoomForAPositionWhateverTheRecordLength) {
  std::vector<uint16_t> declared;
  pc.InstallHandler(
      0x7B,
      [&](Registers& regs) {
        uint8_t* block = pc.Resolve(regs.ds, regs.dx, kParameterBlockBytes);
        declared.push_back(static_cast<uint16_t>(block[4] | (block[5] << 8)));
      },
      0x3000, 0x0033);
  uint8_t slot[kPositionSlotBytes] = {};
  // Covers lengths around the size of a position: 0 must be raised to kRecordPositionBytes, while
  // a length at or above that size is declared as it stands.
  for (int16_t length : {0, 2, 3, 4, 9}) {
    SCOPED_TRACE(length);
    declared.clear();
    TheRecordAccess.dataLength = length;
    ASSERT_EQ(RecordGetPosition(slot), 0);
    // Set again so that both requests start from the same length, whatever Get Position did to it.
    TheRecordAccess.dataLength = length;
    ASSERT_EQ(RecordGetDirect(slot), 0);
    const uint16_t room = length < kRecordPositionBytes ? kRecordPositionBytes : length;
    EXPECT_EQ(declared, (std::vector<uint16_t>{room, room}));
  }
}

}  // namespace
}  // namespace vorlent
