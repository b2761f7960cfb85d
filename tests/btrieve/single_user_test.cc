// The single-user transport: requests arrive as a parameter block on interrupt 7Bh, every far
// pointer is checked against its segment, and status and length come back in the block.
#include <gtest/gtest.h>

#include "tests/btrieve/parameter_block.h"
#include "tests/btrieve/test_files.h"

namespace vorlent::btrieve {
namespace {

TEST(SingleUser, LoadingPointsTheVectorAtOffset0033) {
  SimulatedPc pc;
  LoadSingleUserRecordManager(pc);
  Registers r;
  r.ax = 0x357B;
  pc.Interrupt(0x21, r);
  EXPECT_EQ(r.bx, 0x0033);
  EXPECT_EQ(r.es, kSingleUserRecordManagerSegment);
}

TEST(SingleUser, MissingFileAndUnopenedBlock) {
  SimulatedPc pc;
  LoadSingleUserRecordManager(pc);
  ParameterBlockClient c(pc);
  EXPECT_EQ(c.Open("/nonexistent/NOFILE.DAT"), status::kFileNotFound);
  EXPECT_EQ(c.Call(op::kGetFirst, 0, 100), status::kFileNotOpen);
  EXPECT_EQ(c.Call(op::kClose, 0, 0), status::kFileNotOpen);
  EXPECT_EQ(c.Call(op::kInsert, 0, 100), status::kAccessDenied);
}

// A pointer or length that leaves its segment is answered with a status; nothing is touched.
TEST(SingleUser, PointersLeavingTheirSegmentAreRefused) {
  struct Case {
    int offset;  // word of the parameter block overwritten
    uint16_t value;
  } cases[] = {
      {0, 0xFFF0},                 // data buffer's offset: its length runs past the segment's end
      {2, 0x4000},                 // data buffer's segment: not mapped
      {4, 0xFFFF},                 // data length past the segment
      {10, 0xFFA0},                // position block: 128 bytes do not fit
      {12, 0x5000}, {16, 0xFF80},  // key buffer: 255 bytes do not fit
  };
  for (const Case& k : cases) {
    SimulatedPc pc;
    LoadSingleUserRecordManager(pc);
    ParameterBlockClient c(pc);
    c.tamper_offset = k.offset;
    c.tamper_value = k.value;
    EXPECT_EQ(c.Call(op::kGetFirst, 0, 100), status::kInvalidOperation) << k.offset;
  }
}

TEST(SingleUser, UnreachableStatusWordIsIgnoredAndAForeignBlockRefused) {
  SimulatedPc pc;
  LoadSingleUserRecordManager(pc);
  ParameterBlockClient c(pc);
  c.tamper_offset = 24;  // the status word's segment
  c.tamper_value = 0x5000;
  EXPECT_EQ(c.Call(op::kGetFirst, 0, 100), -1);  // the status word stays as it was
  // Not the interface identifier: never a success the caller could take for an answer.
  c.tamper_offset = 26;
  c.tamper_value = 0x1234;
  EXPECT_EQ(c.Call(op::kGetFirst, 0, 100), status::kInvalidOperation);
}

// What Vorlent relies on, through the real parameter block.
class Contract : public ::testing::Test {
 protected:
  Contract() : file_({10, 20, 30}), client_(pc_) { LoadSingleUserRecordManager(pc_); }
  void SetUp() override { ASSERT_EQ(client_.Open(file_.path), 0); }
  uint32_t Id() const { return NumbersFile::Id(client_.Data()); }
  int16_t Search(int operation, int32_t value) {
    std::memcpy(client_.key(), &value, 4);
    return client_.Call(operation, 0, 16);
  }

  NumbersFile file_;
  SimulatedPc pc_;
  ParameterBlockClient client_;
};

TEST_F(Contract, OpenLeavesTheDataLengthAndShortBuffersCutTheRecord) {
  client_.Call(op::kClose, 0, 0);
  std::memset(client_.key(), 0, 255);
  std::memcpy(client_.key(), file_.path.data(), file_.path.size());
  ASSERT_EQ(client_.Call(op::kOpen, 0, 16), 0);
  EXPECT_EQ(client_.returned_length, 16);  // ready for the Get that follows
  std::memset(client_.data(), 0xEE, 32);
  ASSERT_EQ(client_.Call(op::kGetFirst, 0, 5), status::kDataBufferShort);
  EXPECT_EQ(client_.returned_length, 5);
  EXPECT_EQ(client_.Data(), NumbersFile::Record(0, 10).substr(0, 5));
  EXPECT_EQ(client_.data()[5], 0xEE);
}

TEST_F(Contract, EndOfFileBothWays) {
  ASSERT_EQ(client_.Call(op::kGetLast, 0, 16), 0);
  EXPECT_EQ(client_.Call(op::kGetNext, 0, 16), status::kEndOfFile);
  ASSERT_EQ(client_.Call(op::kGetFirst, 0, 16), 0);
  EXPECT_EQ(client_.Call(op::kGetPrevious, 0, 16), status::kEndOfFile);
  ASSERT_EQ(client_.Call(op::kGetNext, 0, 16), 0);
  EXPECT_EQ(Id(), 1u);
}

TEST_F(Contract, PositionThenDirectReturnsTheSameRecordAndMakesItCurrent) {
  ASSERT_EQ(client_.Call(op::kGetFirst, 0, 16), 0);
  ASSERT_EQ(client_.Call(op::kGetNext, 0, 16), 0);
  ASSERT_EQ(client_.Call(op::kGetPosition, 0, 16), 0);
  ASSERT_EQ(client_.returned_length, 4);
  uint8_t slot[8] = {};
  std::memcpy(slot, client_.data(), 4);
  ASSERT_EQ(client_.Call(op::kGetLast, 0, 16), 0);
  for (int move : {op::kGetNext, op::kGetPrevious}) {
    std::memcpy(client_.data(), slot, 8);
    ASSERT_EQ(client_.Call(op::kGetDirect, 0, 16), 0);
    EXPECT_EQ(Id(), 1u);
    ASSERT_EQ(client_.Call(move, 0, 16), 0);
    EXPECT_EQ(Id(), move == op::kGetNext ? 2u : 0u);
  }
}

TEST_F(Contract, GreaterOrEqualBelowBetweenOnAndAboveTheKeys) {
  struct Case {
    int32_t value;
    int16_t status;
    uint32_t id;
  } cases[] = {{-100, 0, 0}, {15, 0, 1}, {20, 0, 1}, {30, 0, 2}, {31, status::kEndOfFile, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Search(op::kGetGreaterOrEqual, c.value), c.status) << c.value;
    if (c.status == 0) {
      EXPECT_EQ(Id(), c.id) << c.value;
    }
  }
}

}  // namespace
}  // namespace vorlent::btrieve
