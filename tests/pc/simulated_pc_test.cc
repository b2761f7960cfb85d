// The simulated PC's BIOS, DOS and console services as Vorlent relies on them.
#include "platform/pc/simulated_pc.h"

#include <gtest/gtest.h>

namespace vorlent {
namespace {

// Drives a SimulatedPc through video memory, mode setting, queued keys, pauses and interrupts,
// then reads the results back. Each test builds its own machine, so nothing carries over. Service
// calls put the function number in the high byte of ax, and the answer returns in the same
// Registers. The bounds here cover the whole access: two bytes at 4094 end at 4096 and fit, while
// two at 4095 do not.
TEST(SimulatedPc, VideoMemoryWritesBeyondTheAdapterAreDropped) {
  SimulatedPc pc(Adapter::kMonochrome);
  EXPECT_NE(pc.Resolve(kMonoVideoSegment, 4094, 2), nullptr);
  EXPECT_EQ(pc.Resolve(kMonoVideoSegment, 4095, 2), nullptr);
  pc.WriteWord(kMonoVideoSegment, 4096, 0x1234);  // dropped, no write outside the buffer
  EXPECT_EQ(pc.ReadWord(kMonoVideoSegment, 4096), 0);
  EXPECT_EQ(pc.Resolve(kColourVideoSegment, 32767, 2), nullptr);
  EXPECT_NE(pc.Resolve(kColourVideoSegment, 32766, 2), nullptr);
}

TEST(SimulatedPc, VideoCellsOutsideThePagesReadAsZero) {
  SimulatedPc pc;
  pc.WriteWord(kColourVideoSegment, (24 * 80 + 32) * 2, 0x1F41);
  EXPECT_EQ(pc.VideoCell(0, 24, 32), 0x1F41);
  // If pages lay 25 * 80 = 2000 cells apart, unchecked arithmetic would take this to cell 2000 -
  // 80 + 32 = 1952, the one just written.
  EXPECT_EQ(pc.VideoCell(1, -1, 32), 0);
  EXPECT_EQ(pc.VideoCell(1, 0, -80 * 2 + 32), 0);
  EXPECT_EQ(pc.VideoCell(-1, 49, 32), 0);
  EXPECT_EQ(pc.VideoCell(8, 0, 0), 0);
}

TEST(SimulatedPc, ReportsTallColourModeAs64) {
  struct Case {
    Adapter adapter;
    int rows;
    int reported;
    int console_rows;
  } cases[] = {
      {Adapter::kVga, 25, 3, 25}, {Adapter::kEga, 43, 64, 43},       {Adapter::kVga, 50, 64, 50},
      {Adapter::kCga, 50, 3, 25}, {Adapter::kMonochrome, 25, 7, 25},
  };
  for (const Case& c : cases) {
    SimulatedPc pc(c.adapter);
    pc.SetVideoMode(c.adapter == Adapter::kMonochrome ? 7 : 3, c.rows);
    EXPECT_EQ(pc.ConsoleReportedMode(), c.reported);
    pc.ConsoleInit(pc.ConsoleReportedMode());
    EXPECT_EQ(pc.ConsoleRows(), c.console_rows);
    Registers r;
    // BIOS function 0Fh returns the mode in AL, which stays 3 even where the console reports 64.
    r.ax = 0x0F00;
    pc.Interrupt(0x10, r);
    EXPECT_EQ(r.al(), c.adapter == Adapter::kMonochrome ? 7 : 3);
  }
}

TEST(SimulatedPc, KeysArriveAsDosDeliversThem) {
  SimulatedPc pc;
  // Codes from 256 up are extended keys, delivered as 0 and then the code less 256, so two keys
  // take three reads.
  pc.PushKeys({'a', 256 + 71});
  Registers r;
  r.ax = 0x0800;
  pc.Interrupt(0x21, r);
  EXPECT_EQ(r.al(), 'a');
  r.ax = 0x0800;
  pc.Interrupt(0x21, r);
  EXPECT_EQ(r.al(), 0);
  r.ax = 0x0800;
  pc.Interrupt(0x21, r);
  EXPECT_EQ(r.al(), 71);
  EXPECT_FALSE(pc.starved());
}

TEST(SimulatedPc, PausesAdvanceTheVirtualClock) {
  SimulatedPc pc;
  pc.Pause(30);
  pc.Pause(40);
  EXPECT_EQ(pc.clock_ms(), 70);
  EXPECT_EQ(pc.pause_count(), 2);
  EXPECT_EQ(pc.pause_length(1), 40);
}

TEST(SimulatedPc, HandlersAnswerTheirVectors) {
  SimulatedPc pc;
  int called = 0;
  pc.InstallHandler(
      0x7B,
      [&](Registers& r) {
        ++called;
        r.ax = 0x1234;
      },
      0x3000, 0x0033);
  Registers r;
  // DOS function 35h returns the vector named in AL, here 7Bh, as ES:BX.
  r.ax = 0x357B;
  pc.Interrupt(0x21, r);
  EXPECT_EQ(r.bx, 0x0033);
  EXPECT_EQ(r.es, 0x3000);
  pc.Interrupt(0x7B, r);
  EXPECT_EQ(called, 1);
  EXPECT_EQ(r.ax, 0x1234);
  EXPECT_EQ(pc.CountInterrupts(0x7B), 1);
}

}  // namespace
}  // namespace vorlent
