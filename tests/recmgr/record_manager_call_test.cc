// RecordManagerCall at the register level: how the record manager is found, the parameter block
// it is handed, and the single-user and multi-user ways of handing it over.
#include "recmgr/record_manager_call.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "recmgr/data_segment.h"
#include "recmgr/record_operations.h"
#include "tests/support/test_record_manager.h"
#include "tests/support/vorlent_state.h"

namespace vorlent {
namespace {

using testing::TestRecordManager;

// Drives RecordManagerCall and reads the simulated PC's interrupt log to see how each request was
// handed over. The first call asks for the DOS version and, from version 3 on, asks 2Fh for a
// multi-user manager; the answer is kept for later calls. Without one, requests go to 7Bh after a
// check of its vector. With one, they go to 2Fh, as AB01h until a process id is held and as AB02h
// with that id afterwards. Detection and buffers are global, so they are reset before each test.
class RecordManagerCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BindPc(pc);
    testing::ResetVorlentState();
    MapDataSegment();
    manager.AddFile("PARTS.DAT", {{"bolt", "bolt......"}, {"nut", "nut"}});
  }

  // All the buffers come from TheDataSegment, since a buffer elsewhere is refused before any
  // request is made. The length goes both ways: room on entry, bytes returned on exit.
  int16_t Call(int16_t operation, uint16_t* length, int16_t key_number = 0) {
    return RecordManagerCall(operation, TheDataSegment.positionBlock, TheDataSegment.dataBuffer,
                             length, TheDataSegment.keyBuffer, key_number);
  }

  // The file name travels in the key buffer, so opening overwrites any key left there.
  int16_t Open(uint16_t* length) {
    std::strcpy(reinterpret_cast<char*>(TheDataSegment.keyBuffer), "PARTS.DAT");
    return Call(operations::kOpen, length);
  }

  // The interrupts made since the log was cleared, as (number, AX on entry).
  std::vector<std::pair<int, int>> Interrupts() const {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < pc.interrupt_count(); ++i) {
      out.emplace_back(pc.interrupt(i).number, pc.interrupt(i).in.ax);
    }
    return out;
  }

  // Declared before the manager, which is constructed from it; members are built in order of
  // declaration.
  SimulatedPc pc;
  TestRecordManager manager{pc};
};

TEST_F(RecordManagerCallTest, WithoutRecordManagerEveryCallAnswers20AndLeavesTheLength) {
  // Nothing on 7Bh at all, then a handler whose vector offset is not 0033h.
  for (int round = 0; round < 2; ++round) {
    if (round == 1)
      pc.InstallHandler(
          0x7B, [](Registers&) { FAIL(); }, 0x3000, 0x0034);
    for (int call = 0; call < 2; ++call) {
      uint16_t length = 1234;
      EXPECT_EQ(Call(operations::kGetFirst, &length), kStatusNotLoaded);
      EXPECT_EQ(length, 1234);
    }
  }
  EXPECT_EQ(pc.CountInterrupts(0x7B), 0);
  // Two rounds of two calls read the vector four times. A handler that appears between the rounds
  // is therefore looked at, and turned down here only for its offset, 0034h.
  EXPECT_EQ(pc.CountInterrupts(0x21, 0x35), 4);  // the vector is checked on every call
  EXPECT_EQ(pc.CountInterrupts(0x21, 0x30), 1);  // detection only once
}

TEST_F(RecordManagerCallTest, SingleUserRequestGoesOnce7BhWithTheBlockInDsDx) {
  manager.InstallSingleUser();
  uint16_t length = 10;
  // Clears the log so that the indexes below start at the first interrupt of Open.
  pc.ClearLog();
  ASSERT_EQ(Open(&length), 0);
  // In order: DOS version, the multi-user question, which gets no taker, the 7Bh vector, and the
  // request itself.
  const std::vector<std::pair<int, int>> expected = {
      {0x21, 0x3000}, {0x2F, 0xAB00}, {0x21, 0x357B}, {0x7B, 0}};
  EXPECT_EQ(Interrupts(), expected);
  const Registers& in = pc.interrupt(3).in;
  EXPECT_EQ(in.ds, kVorlentDataSegment);
  EXPECT_EQ(in.dx, offsetof(DataSegment, parameterBlock));
  EXPECT_EQ(manager.last_open_path(), "PARTS.DAT");
}

TEST_F(RecordManagerCallTest, ParameterBlockIsLaidOutAsTheRecordManagerReadsIt) {
  manager.InstallSingleUser();
  uint16_t length = 77;
  // The status is not looked at, as only the block matters here. The length of 77 and the key
  // number 0305h are chosen to be recognisable in it.
  Call(operations::kGetGreaterOrEqual, &length, 0x0305);
  const std::array<uint8_t, 28>& b = manager.last_block();
  // Words are stored low byte first, and a far pointer as its offset followed by its segment,
  // hence the data segment at 2, 8, 12, 18 and 24.
  auto word = [&](int at) { return b[at] | (b[at + 1] << 8); };
  EXPECT_EQ(word(0), offsetof(DataSegment, dataBuffer));
  EXPECT_EQ(word(2), kVorlentDataSegment);
  EXPECT_EQ(word(4), 77);
  // This pointer leads into the position block, 38 bytes from its start, while the one at offset
  // 10 leads to the start itself.
  EXPECT_EQ(word(6), offsetof(DataSegment, positionBlock) + 38);
  EXPECT_EQ(word(8), kVorlentDataSegment);
  EXPECT_EQ(word(10), offsetof(DataSegment, positionBlock));
  EXPECT_EQ(word(12), kVorlentDataSegment);
  EXPECT_EQ(word(14), operations::kGetGreaterOrEqual);
  EXPECT_EQ(word(16), offsetof(DataSegment, keyBuffer));
  EXPECT_EQ(word(18), kVorlentDataSegment);
  EXPECT_EQ(b[20], 255);
  EXPECT_EQ(b[21], 0x05);  // only the key number's low byte
  EXPECT_EQ(word(22), offsetof(DataSegment, statusWord));
  EXPECT_EQ(word(24), kVorlentDataSegment);
  EXPECT_EQ(b[26], 0x76);
  EXPECT_EQ(b[27], 0x61);
}

TEST_F(RecordManagerCallTest, ReturnedLengthReplacesTheLengthGiven) {
  manager.InstallSingleUser();
  uint16_t length = 0;
  ASSERT_EQ(Open(&length), 0);
  struct Case {
    int16_t operation;
    uint16_t given;
    int16_t status;
    uint16_t returned;
  } cases[] = {
      {operations::kGetFirst, 100, 0, 10},                    // "bolt......" is 10 bytes
      {operations::kGetNext, 100, 0, 3},                      // "nut"
      {operations::kGetFirst, 4, kStatusDataBufferShort, 4},  // cut to the room given
  };
  // The cases run in order: Get Next returns "nut" only because Get First has just stood on
  // "bolt".
  for (const Case& c : cases) {
    // Set afresh each time, because the call before has overwritten it: after the first case it
    // holds 10, not 100.
    length = c.given;
    EXPECT_EQ(Call(c.operation, &length), c.status);
    EXPECT_EQ(length, c.returned);
  }
}

TEST_F(RecordManagerCallTest, DosBeforeThreeNeverAsksTheMultiplexInterrupt) {
  pc.SetDosVersion(2, 11);
  // Both kinds are installed, so a 2Fh question would have been answered; only the DOS version,
  // 2.11, keeps the requests on 7Bh.
  manager.InstallMultiUser();
  manager.InstallSingleUser();
  uint16_t length = 10;
  EXPECT_EQ(Open(&length), 0);
  EXPECT_EQ(Open(&length), 0);
  EXPECT_EQ(pc.CountInterrupts(0x2F), 0);
  EXPECT_EQ(pc.CountInterrupts(0x7B), 2);
}

TEST_F(RecordManagerCallTest, DetectionIsMadeOnceWhateverIsLoadedLater) {
  manager.InstallSingleUser();
  uint16_t length = 10;
  ASSERT_EQ(Open(&length), 0);
  // Installed after the first call has settled on single-user, so the second Open must still go to
  // 7Bh.
  manager.InstallMultiUser();
  ASSERT_EQ(Open(&length), 0);
  EXPECT_EQ(pc.CountInterrupts(0x2F), 1);  // the AB00h of the first call only
  EXPECT_EQ(pc.CountInterrupts(0x7B), 2);
  EXPECT_EQ(pc.CountInterrupts(0x21, 0x30), 1);
}

TEST_F(RecordManagerCallTest, MultiUserSendsAB01hFirstThenAB02hWithTheProcessId) {
  manager.InstallMultiUser(0x0517);
  uint16_t length = 10;
  pc.ClearLog();
  ASSERT_EQ(Open(&length), 0);
  ASSERT_EQ(Call(operations::kGetFirst, &length), 0);
  ASSERT_EQ(Call(operations::kGetNext, &length), 0);
  const std::vector<std::pair<int, int>> expected = {
      {0x21, 0x3000}, {0x2F, 0xAB00}, {0x2F, 0xAB01}, {0x2F, 0xAB02}, {0x2F, 0xAB02}};
  EXPECT_EQ(Interrupts(), expected);  // no 7Bh vector check, no 7Bh call
  // The first request carries process id 0. The manager's answer supplies 0517h, which the two
  // later requests then send in BX.
  EXPECT_EQ(pc.interrupt(2).in.bx, 0);
  EXPECT_EQ(pc.interrupt(2).in.ds, kVorlentDataSegment);
  EXPECT_EQ(pc.interrupt(2).in.dx, offsetof(DataSegment, parameterBlock));
  EXPECT_EQ(pc.interrupt(3).in.bx, 0x0517);
  EXPECT_EQ(pc.interrupt(4).in.bx, 0x0517);
  EXPECT_EQ(TheRecordManagerDetection.processId, 0x0517);
  EXPECT_EQ(std::memcmp(TheDataSegment.dataBuffer, "nut", 3), 0);
}

TEST_F(RecordManagerCallTest, MultiUserRepeatsAfterNonZeroAlWithAYieldInBetween) {
  manager.InstallMultiUser(0x0042);
  uint16_t length = 10;
  // Opening first means that a process id is already held, so the repeats below are AB02h and not
  // AB01h.
  ASSERT_EQ(Open(&length), 0);
  manager.AnswerBusy(2);
  pc.ClearLog();
  ASSERT_EQ(Call(operations::kGetFirst, &length), 0);
  // Each of the two busy answers is followed by a yield through 7Fh, and the third attempt is
  // accepted: three attempts, two yields.
  const std::vector<std::pair<int, int>> expected = {
      {0x2F, 0xAB02}, {0x7F, 0x0200}, {0x2F, 0xAB02}, {0x7F, 0x0200}, {0x2F, 0xAB02}};
  EXPECT_EQ(Interrupts(), expected);
  // The busy attempts did not reach the file, so the operation was carried out once.
  EXPECT_EQ(manager.CountOf(operations::kGetFirst), 1);
}

TEST_F(RecordManagerCallTest, ProcessIdIsKeptFromTheFirstCompletedRequest) {
  manager.InstallMultiUser(0x0042);
  manager.AnswerBusy(1);
  uint16_t length = 10;
  pc.ClearLog();
  ASSERT_EQ(Open(&length), 0);
  // The busy answer already carried an id, but the repeat still goes out as a first request.
  EXPECT_EQ(pc.interrupt(2).in.ax, 0xAB01);
  // Interrupt 2 was the busy attempt and 3 the yield, so 4 is the repeat. An id counts only once a
  // request completes, which is why BX is still 0.
  EXPECT_EQ(pc.interrupt(4).in.ax, 0xAB01);
  EXPECT_EQ(pc.interrupt(4).in.bx, 0);
  EXPECT_EQ(TheRecordManagerDetection.processId, 0x0042);
}

TEST_F(RecordManagerCallTest, BuffersOutsideTheDataSegmentAreRefusedWithoutACall) {
  manager.InstallSingleUser();
  // Lives on the test's stack, which no segment and offset pair within the data segment can name.
  uint8_t outside[16] = {};
  uint16_t length = 16;
  EXPECT_EQ(RecordManagerCall(operations::kGetFirst, TheDataSegment.positionBlock, outside, &length,
                              TheDataSegment.keyBuffer, 0),
            kStatusBufferOutsideSegment);
  // The length is untouched, so a refusal cannot be mistaken for a returned data length.
  EXPECT_EQ(length, 16);
  length = 60000;  // reaches past the end of the segment
  EXPECT_EQ(Call(operations::kGetFirst, &length), kStatusBufferOutsideSegment);
  EXPECT_EQ(length, 60000);
  length = 16;
  EXPECT_EQ(RecordManagerCall(operations::kGetFirst, outside, TheDataSegment.dataBuffer, &length,
                              TheDataSegment.keyBuffer, 0),
            kStatusBufferOutsideSegment);
  EXPECT_EQ(pc.CountInterrupts(0x7B), 0);
}

}  // namespace
}  // namespace vorlent
