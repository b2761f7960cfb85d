// The single-user transport: requests arrive as a parameter block on interrupt 7Bh, every far
// pointer is checked against its segment, and status and length come back in the block.
#include <gtest/gtest.h>

#include "tests/btrieve/parameter_block.h"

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

TEST(SingleUser, UnreachableStatusWordOrForeignBlockIsIgnored) {
  SimulatedPc pc;
  LoadSingleUserRecordManager(pc);
  ParameterBlockClient c(pc);
  c.tamper_offset = 24;  // the status word's segment
  c.tamper_value = 0x5000;
  EXPECT_EQ(c.Call(op::kGetFirst, 0, 100), -1);  // the status word stays as it was
  c.tamper_offset = 26;                          // not the interface identifier
  c.tamper_value = 0x1234;
  EXPECT_EQ(c.Call(op::kGetFirst, 0, 100), -1);
}

}  // namespace
}  // namespace vorlent::btrieve
