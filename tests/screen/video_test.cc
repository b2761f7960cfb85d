// The display adapter, cursor and keyboard layer on the simulated PC.
#include "screen/video.h"

#include <gtest/gtest.h>

#include "tests/support/bound_pc.h"

namespace vorlent {
namespace {

using testing::BoundPc;

// Each row gives the state the adapter starts in and what PrepareDisplay must leave behind. Mode 3
// with 43 or 50 rows is recorded as 64 while ReadAdapterMode still answers 3, so the recorded mode
// and the adapter's own mode are checked separately.
TEST(Video, ModesRowsAndVideoMemoryOfEachAdapter) {
  struct Case {
    Adapter adapter;
    int mode, rows;
    int recorded, text_rows, adapter_mode;
    uint16_t segment;
  } cases[] = {
      {Adapter::kVga, 3, 25, 3, 25, 3, kColourVideoSegment},
      {Adapter::kEga, 3, 43, 64, 43, 3, kColourVideoSegment},
      {Adapter::kVga, 3, 50, 64, 50, 3, kColourVideoSegment},
      {Adapter::kVga, 2, 25, 2, 25, 2, kColourVideoSegment},
      {Adapter::kCga, 3, 25, 3, 25, 3, kColourVideoSegment},
      {Adapter::kMonochrome, 7, 25, 7, 25, 7, kMonoVideoSegment},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " rows " << c.rows);
    BoundPc pc(c.adapter, c.mode, c.rows);
    // Taken before PrepareDisplay, so the comparison below covers both the PrepareScreen call
    // inside it and the explicit one after it.
    int mode_sets = pc->mode_sets();
    pc.PrepareDisplay();
    EXPECT_EQ(TheVideoState.recordedMode, c.recorded);
    EXPECT_EQ(TheVideoState.textRows, c.text_rows);
    EXPECT_EQ(ReadAdapterMode(), c.adapter_mode);
    EXPECT_EQ(TheVideoState.videoSegment, c.segment);
    EXPECT_EQ(TheVideoState.videoOffset, 0);
    EXPECT_EQ(IsMonochrome(), c.recorded == 7);
    // Preparing an 80-column screen only refreshes the bookkeeping.
    PrepareScreen();
    EXPECT_EQ(pc->mode_sets(), mode_sets);
    EXPECT_EQ(pc->text_rows(), c.text_rows);
  }
}

// The 43 rows turn mode 3 into recorded mode 64, so one ReadVideoMode call is shown to pick up the
// row count as well as the active page.
TEST(Video, ReadVideoModeRecordsTheActivePage) {
  BoundPc pc(Adapter::kVga, 3, 43);
  pc->SetActivePage(5);
  ReadVideoMode();
  EXPECT_EQ(TheVideoState.activePage, 5);
  EXPECT_EQ(TheVideoState.recordedMode, 64);
}

// A 40-column screen is widened once per activation and gets its own mode back on leaving.
TEST(Video, FortyColumnScreensAreWidenedAndGivenBack) {
  struct Case {
    int narrow, wide;
  } cases[] = {{0, 2}, {1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.narrow);
    BoundPc pc(Adapter::kVga, c.narrow);
    pc.PrepareDisplay();
    EXPECT_EQ(pc->video_mode(), c.wide);
    EXPECT_EQ(pc->columns(), 80);
    EXPECT_EQ(TheVideoState.recordedMode, c.wide);
    EXPECT_EQ(TheVideoState.textRows, 25);
    EXPECT_EQ(pc->ConsoleColumns(), 80);

    // Read after the widening, so the switch that PrepareDisplay made is already in the number and
    // a second one would show.
    int mode_sets = pc->mode_sets();
    PrepareScreen();  // as before every window: no second switch, no second clearing
    EXPECT_EQ(pc->mode_sets(), mode_sets);

    RestoreNarrowMode();
    EXPECT_EQ(pc->video_mode(), c.narrow);
    EXPECT_EQ(TheVideoState.recordedMode, c.narrow);
    RestoreNarrowMode();  // nothing left to give back
    // Both restores together add exactly one switch: the first goes back to the narrow mode, the
    // second must leave the adapter alone.
    EXPECT_EQ(pc->mode_sets(), mode_sets + 1);
  }
}

// The banner widens a 40-column screen and stays resident; a later activation over an
// 80-column screen must not hand that screen the old narrow mode.
TEST(Video, ANarrowModeWidenedEarlierIsNotGivenToALaterScreen) {
  BoundPc pc(Adapter::kVga, 1);
  pc.PrepareDisplay();
  ASSERT_EQ(pc->video_mode(), 3);
  pc->SetVideoMode(3);  // the program runs on; a new activation reads the mode afresh
  // By the end of this second preparation the remembered mode 1 must be gone; if it survived, the
  // restore below would switch the screen back to 40 columns.
  pc.PrepareDisplay();
  RestoreNarrowMode();
  EXPECT_EQ(pc->video_mode(), 3);
  EXPECT_EQ(pc->columns(), 80);
  EXPECT_EQ(TheVideoState.recordedMode, 3);
}

TEST(Video, CursorIsSavedHiddenAndRestored) {
  struct Case {
    Adapter adapter;
    uint16_t shape_read, shape_restored;
  } cases[] = {
      {Adapter::kMonochrome, 0x0607, 0x0C0D}, {Adapter::kMonochrome, 0x0B0C, 0x0B0C},
      {Adapter::kMonochrome, 0x0106, 0x0106}, {Adapter::kVga, 0x0607, 0x0607},
      {Adapter::kVga, 0x0106, 0x0106},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.shape_read);
    BoundPc pc(c.adapter);
    pc->SetCursor(0, 12, 34);
    pc->SetCursorShape(c.shape_read);
    ReadVideoMode();
    SaveCursor();
    // SaveCursor also hides the cursor: F0F0h is the shape HideCursor sets.
    EXPECT_EQ(pc->cursor_shape(), 0xF0F0);
    // Positions are packed with the row in the high byte and the column in the low byte, so row
    // 12, column 34 is 0C22h.
    EXPECT_EQ(TheVideoState.savedCursorPosition, (12 << 8) | 34);
    EXPECT_EQ(TheVideoState.savedCursorShape, c.shape_restored);

    // Moves the cursor off the saved place, so that RestoreCursor has to put it back for the
    // checks below to hold.
    SetCursorPosition(1, 2);
    SetCursorShape(0x0106);
    RestoreCursor();
    EXPECT_EQ(pc->cursor_position(0), (12 << 8) | 34);
    EXPECT_EQ(pc->cursor_shape(), c.shape_restored);
  }
}

TEST(Video, CursorMovesOnPageZeroWithTheRowsLowByte) {
  BoundPc pc;
  pc->SetActivePage(2);
  SetCursorPosition(79, 24);
  EXPECT_EQ(pc->cursor_position(0), (24 << 8) | 79);
  // Row 0105h exceeds a byte; its low byte 5 is used and the high byte must not spill into
  // anything else.
  SetCursorPosition(3, 0x0105);
  EXPECT_EQ(pc->cursor_position(0), (5 << 8) | 3);
  // Page 2 is the active page here, yet its cursor stays at the origin because the calls address
  // page 0.
  EXPECT_EQ(pc->cursor_position(2), 0);
  SetCursorShape(0x0106);
  EXPECT_EQ(pc->cursor_shape(), 0x0106);
  HideCursor();
  EXPECT_EQ(pc->cursor_shape(), 0xF0F0);
}

TEST(Video, KeyRepeatIsFastOnlyForOne) {
  struct Case {
    // The values 2 and -1 show that the fast setting is chosen by comparing with one, not by
    // testing for non-zero.
    int16_t fast;
    int delay, rate;
  } cases[] = {{1, 0, 5}, {0, 1, 10}, {2, 1, 10}, {-1, 1, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fast);
    BoundPc pc;
    SetKeyRepeat(c.fast);
    EXPECT_EQ(pc->typematic_delay(), c.delay);
    EXPECT_EQ(pc->typematic_rate(), c.rate);
    ASSERT_EQ(pc->CountInterrupts(0x16), 1);
    // AX = 0305h is the BIOS call that sets the typematic rate and delay. BoundPc clears the log
    // when it is built, so entry 0 is the call made by SetKeyRepeat.
    EXPECT_EQ(pc->interrupt(0).in.ax, 0x0305);
  }
}

TEST(Video, BrightBackgroundsReplaceBlinking) {
  BoundPc pc;
  EXPECT_FALSE(pc->bright_backgrounds());
  SelectBrightBackgrounds();
  EXPECT_TRUE(pc->bright_backgrounds());
  ASSERT_EQ(pc->CountInterrupts(0x10), 1);
  EXPECT_EQ(pc->interrupt(0).in.ax, 0x1003);
  // BL = 0 asks the BIOS for bright backgrounds; 1 would ask for blinking.
  EXPECT_EQ(pc->interrupt(0).in.bl(), 0);
}

TEST(Video, KeysArriveAsCharacterCodesOrTwoHundredFiftySixPlusScanCode) {
  struct Case {
    // Codes below 256 are characters, including 224 and 255, which must not be taken for a prefix
    // of an extended key. Scan code 71 arrives as 256 + 71 = 327, and scan code 0 still gives 256.
    int pushed;
    KeyCode read;
  } cases[] = {
      {'a', 'a'},      {'Z', 'Z'},       {13, 13},
      {27, 27},        {224, 224},       {255, 255},
      {256 + 71, 327}, {256 + 119, 375}, {256 + 81, keys::kPgDn},
      {256 + 0, 256},
  };
  BoundPc pc;
  // The whole list is queued before the first read, so the order of arrival is checked too.
  for (const Case& c : cases) pc->PushKey(c.pushed);
  for (const Case& c : cases) EXPECT_EQ(ReadKey(), c.read) << c.pushed;
  // The simulated PC answers Esc once its keys run out, so this catches a read too many that would
  // otherwise look like a real key.
  EXPECT_FALSE(pc->starved());
}

TEST(Video, KeyWaitingAsksDosWithoutTakingTheKey) {
  BoundPc pc;
  EXPECT_EQ(KeyWaiting(), 0);
  pc->PushKey('x');
  // Callers may rely on zero or non-zero, not on a particular non-zero value.
  EXPECT_NE(KeyWaiting(), 0);
  EXPECT_EQ(pc->keys_pending(), 1);
  EXPECT_EQ(ReadKey(), 'x');
  EXPECT_EQ(KeyWaiting(), 0);
  EXPECT_FALSE(pc->starved());
}

}  // namespace
}  // namespace vorlent
