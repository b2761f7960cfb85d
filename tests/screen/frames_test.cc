// Framed and exploding windows: frame, interior and shadow cells, titles, and the steps of the
// explosion.
#include "screen/frames.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "screen/video.h"
#include "tests/support/bound_pc.h"
#include "tests/support/screen_rows.h"
#include "tests/support/vorlent_state.h"

namespace vorlent {
namespace {

using testing::BoundPc;
using testing::CellAttribute;
using testing::CellChar;
using testing::FillScreenWithPattern;
using testing::RowAttributes;
using testing::RowText;

// Draws boxes on a simulated PC, usually over a pattern, and reads the video cells back, so that
// cells left alone can be checked as well as cells drawn. A cell is a word with the attribute in
// the high byte and the character in the low byte. Box corners are given as left, top, right,
// bottom and belong to the box. The explosion tests use a PC that notes the visible box at every
// pause, and hold the final screen against the one DrawFrame gives.
std::string Repeat(int n, char c) {
  return std::string(static_cast<size_t>(n), c);
}

// The banner's box: every row of frame, interior and shadow as text and attributes.
TEST(DrawFrame, DoubleFrameWithDimmingShadowOnColour) {
  BoundPc pc;
  pc.PrepareDisplay();
  FillScreenWithPattern(*pc);
  // Cells around the box are saved before drawing, because the checks need the pattern's
  // characters that the shadow has to keep.
  std::string before_column_71 =
      RowText(*pc, 1, 71, 71) + RowText(*pc, 2, 71, 71) + RowText(*pc, 3, 71, 71);
  std::string before_row_4 = RowText(*pc, 4, 0, 79);
  std::string before_row_5 = RowText(*pc, 5, 0, 79) + RowAttributes(*pc, 5, 0, 79);
  int before_corner = pc->VideoCell(0, 0, 71);

  DrawFrame(9, 0, 70, 3, 1, kDimmingShadow, kDoubleLineStyle, 0x1F00, "");

  // Columns 9 to 70 are 62 cells: two corners and 60 between them.
  EXPECT_EQ(RowText(*pc, 0, 9, 70), "\xC9" + Repeat(60, '\xCD') + "\xBB");
  EXPECT_EQ(RowText(*pc, 1, 9, 70), "\xBA" + Repeat(60, ' ') + "\xBA");
  EXPECT_EQ(RowText(*pc, 2, 9, 70), "\xBA" + Repeat(60, ' ') + "\xBA");
  EXPECT_EQ(RowText(*pc, 3, 9, 70), "\xC8" + Repeat(60, '\xCD') + "\xBC");
  for (int r = 0; r <= 3; ++r) EXPECT_EQ(RowAttributes(*pc, r, 9, 70), Repeat(62, '\x1F')) << r;
  // The shadow keeps the characters and dims them.
  EXPECT_EQ(RowText(*pc, 1, 71, 71) + RowText(*pc, 2, 71, 71) + RowText(*pc, 3, 71, 71),
            before_column_71);
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(CellAttribute(*pc, r, 71), 0x07) << r;
  EXPECT_EQ(RowText(*pc, 4, 0, 79), before_row_4);
  // The bottom shadow starts two columns right of the box's left edge, 9 + 2 = 11, and ends one
  // past its right edge, at 71: 61 cells. Columns 10 and 72 must keep the pattern's attribute.
  EXPECT_EQ(RowAttributes(*pc, 4, 11, 71), Repeat(61, '\x07'));
  EXPECT_NE(CellAttribute(*pc, 4, 10), 0x07);
  EXPECT_NE(CellAttribute(*pc, 4, 72), 0x07);
  // The side shadow begins one row below the top, so the cell beside the upper right corner stays
  // as it was.
  EXPECT_EQ(pc->VideoCell(0, 0, 71), before_corner);
  EXPECT_EQ(RowText(*pc, 5, 0, 79) + RowAttributes(*pc, 5, 0, 79), before_row_5);
}

// Box 10..20, rows 5..8: the shadow's side is column 21 of rows 6..8, its bottom row 9 from
// column 12 to 21.
TEST(DrawFrame, ShadowCellsOfEachTypeOnColourAndMonochrome) {
  enum Kind { kUnchanged, kDimmed, kSolid };
  struct Case {
    // On the monochrome adapter a dimming shadow changes nothing, a solid one is still drawn, and
    // the frame takes attribute 07h in place of the 1Fh given.
    Adapter adapter;
    int16_t shadow;
    Kind kind;
    int frame_attribute;
  } cases[] = {
      {Adapter::kVga, kNoShadow, kUnchanged, 0x1F},
      {Adapter::kVga, kSolidShadow, kSolid, 0x1F},
      {Adapter::kVga, kDimmingShadow, kDimmed, 0x1F},
      {Adapter::kMonochrome, kNoShadow, kUnchanged, 0x07},
      {Adapter::kMonochrome, kSolidShadow, kSolid, 0x07},
      {Adapter::kMonochrome, kDimmingShadow, kUnchanged, 0x07},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "mono " << (c.adapter == Adapter::kMonochrome) << " shadow " << c.shadow);
    BoundPc pc(c.adapter);
    pc.PrepareDisplay();
    FillScreenWithPattern(*pc);
    auto before = [&](int row, int column) { return pc->VideoCell(0, row, column); };
    // All 2000 cells are kept before drawing, row by row, so `was` finds a cell at row * 80 +
    // column.
    std::vector<int> original;
    for (int r = 0; r < 25; ++r) {
      for (int col = 0; col < 80; ++col) original.push_back(before(r, col));
    }
    auto was = [&](int row, int column) { return original[row * 80 + column]; };

    DrawFrame(10, 5, 20, 8, 1, c.shadow, kDoubleLineStyle, 0x1F00, "");

    EXPECT_EQ(RowText(*pc, 5, 10, 20), "\xC9" + Repeat(9, '\xCD') + "\xBB");
    EXPECT_EQ(RowText(*pc, 6, 10, 20), "\xBA" + Repeat(9, ' ') + "\xBA");
    EXPECT_EQ(RowText(*pc, 8, 10, 20), "\xC8" + Repeat(9, '\xCD') + "\xBC");
    EXPECT_EQ(CellAttribute(*pc, 5, 10), c.frame_attribute);
    EXPECT_EQ(CellAttribute(*pc, 7, 20), c.frame_attribute);
    EXPECT_EQ(CellAttribute(*pc, 8, 15), c.frame_attribute);
    // The interior takes the given attribute on every screen.
    EXPECT_EQ(RowAttributes(*pc, 7, 11, 19), Repeat(9, '\x1F'));

    for (int r = 6; r <= 9; ++r) {
      // Visits shadow cells only: column 21 alone in rows 6 to 8, then columns 12 to 21 in row 9,
      // 13 cells in all.
      for (int col = (r == 9 ? 12 : 21); col <= 21; ++col) {
        SCOPED_TRACE(::testing::Message() << "row " << r << " column " << col);
        int cell = pc->VideoCell(0, r, col);
        bool bottom = r == 9;
        switch (c.kind) {
          case kUnchanged:
            EXPECT_EQ(cell, was(r, col));
            break;
          case kDimmed:
            // Dimming replaces the attribute with 07h and keeps the character, the low byte.
            EXPECT_EQ(cell, 0x0700 | (was(r, col) & 0xFF));
            break;
          case kSolid:
            // The side is made of full blocks, DBh, and the bottom of lower half blocks, DCh, each
            // with an attribute of its own.
            EXPECT_EQ(cell, bottom ? 0x01DC : 0x00DB);
            break;
        }
      }
    }
    // Outside the box and its shadow nothing changes.
    EXPECT_EQ(pc->VideoCell(0, 5, 21), was(5, 21));
    EXPECT_EQ(pc->VideoCell(0, 9, 10), was(9, 10));
    EXPECT_EQ(pc->VideoCell(0, 9, 11), was(9, 11));
    EXPECT_EQ(pc->VideoCell(0, 9, 22), was(9, 22));
    EXPECT_EQ(pc->VideoCell(0, 10, 15), was(10, 15));
    EXPECT_EQ(pc->VideoCell(0, 4, 15), was(4, 15));
  }
}

TEST(DrawFrame, FillOffLeavesTheInterior) {
  BoundPc pc;
  pc.PrepareDisplay();
  FillScreenWithPattern(*pc);
  std::string inside = RowText(*pc, 6, 11, 19) + RowAttributes(*pc, 6, 11, 19);
  // The fifth argument, 0, turns the fill off. Frame and shadow are still drawn: the shadow's
  // bottom is row 8, just below the box.
  DrawFrame(10, 5, 20, 7, 0, kDimmingShadow, kDoubleLineStyle, 0x1F00, "");
  EXPECT_EQ(RowText(*pc, 6, 11, 19) + RowAttributes(*pc, 6, 11, 19), inside);
  EXPECT_EQ(RowText(*pc, 6, 10, 10) + RowText(*pc, 6, 20, 20), "\xBA\xBA");
  EXPECT_EQ(CellAttribute(*pc, 8, 15), 0x07);
}

TEST(DrawFrame, StylesGiveTheirCharacters) {
  struct Case {
    int16_t style;
    std::string top, middle, bottom;
  } cases[] = {
      {kBlankStyle, "     ", "     ", "     "},
      {kSingleLineStyle, "\xDA\xC4\xC4\xC4\xBF", "\xB3   \xB3", "\xC0\xC4\xC4\xC4\xD9"},
      {kDoubleLineStyle, "\xC9\xCD\xCD\xCD\xBB", "\xBA   \xBA", "\xC8\xCD\xCD\xCD\xBC"},
  };
  for (const Case& c : cases) {
    BoundPc pc;
    pc.PrepareDisplay();
    FillScreenWithPattern(*pc);
    // The fill is on, so even the blank style wipes the pattern: its frame is drawn as spaces.
    DrawFrame(30, 10, 34, 12, 1, kNoShadow, c.style, 0x4F00, "");
    EXPECT_EQ(RowText(*pc, 10, 30, 34), c.top) << c.style;
    EXPECT_EQ(RowText(*pc, 11, 30, 34), c.middle) << c.style;
    EXPECT_EQ(RowText(*pc, 12, 30, 34), c.bottom) << c.style;
    EXPECT_EQ(RowAttributes(*pc, 11, 30, 34), Repeat(5, '\x4F'));
  }
}

TEST(DrawFrame, OneRowBoxShowsItsTopEdgeOnly) {
  BoundPc pc;
  pc.PrepareDisplay();
  FillScreenWithPattern(*pc);
  std::string below = RowText(*pc, 4, 0, 79) + RowAttributes(*pc, 4, 0, 79);
  int beside = pc->VideoCell(0, 3, 16);
  // Top and bottom are the same row. The bottom edge must not overwrite the top, and although a
  // solid shadow is asked for, no cell beside or below the box may change.
  DrawFrame(10, 3, 15, 3, 1, kSolidShadow, kDoubleLineStyle, 0x1F00, "");
  EXPECT_EQ(RowText(*pc, 3, 10, 15), "\xC9\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(pc->VideoCell(0, 3, 16), beside);
  EXPECT_EQ(RowText(*pc, 4, 0, 79) + RowAttributes(*pc, 4, 0, 79), below);
}

TEST(DrawFrame, TitlesAreCentredOnTheTopEdge) {
  struct Case {
    Adapter adapter;
    const char* title;
    std::string top;
    int attribute;
  } cases[] = {
      {Adapter::kVga, "ABCD",
       "\xC9\xCD\xCD\xCD"
       "ABCD"
       "\xCD\xCD\xCD\xBB",
       0x4E},
      {Adapter::kVga, "ABCDE",
       "\xC9\xCD\xCD\xCD"
       "ABCDE"
       "\xCD\xCD\xBB",
       0x4E},
      {Adapter::kMonochrome, "ABCD",
       "\xC9\xCD\xCD\xCD"
       "ABCD"
       "\xCD\xCD\xCD\xBB",
       0x07},
      // Longer than the interior: it starts left of column 1 and covers the corner.
      {Adapter::kVga, "ABCDEFGHIJKLM", "ABCDEFGHIJKL", 0x4E},
  };
  // The box spans columns 0 to 11, and a title starts at column 6 less half its length, rounded
  // down. "ABCD" and "ABCDE" both start at column 4, so the odd cell is taken from the right; 13
  // characters start at 6 - 6 = 0, on the corner.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    BoundPc pc(c.adapter);
    pc.PrepareDisplay();
    DrawFrame(0, 2, 11, 4, 1, kNoShadow, kDoubleLineStyle, 0x1F00, c.title);
    EXPECT_EQ(RowText(*pc, 2, 0, 11), c.top);
    // Column 4 lies inside the title in every case, so this is the title's attribute, not the
    // frame's.
    EXPECT_EQ(CellAttribute(*pc, 2, 4), c.attribute);
  }
}

// A PC that notes, at every pause, the box drawn last: the only ╔ and ╝ on the screen, since
// every step's box covers the corners of the one before.
class BoxWatchingPc : public SimulatedPc {
 public:
  struct Box {
    int left, top, right, bottom;
    // Lets whole vectors of boxes be compared with one EXPECT_EQ.
    bool operator==(const Box&) const = default;
  };
  std::vector<Box> boxes;

  // The code under test pauses after drawing a step, so the screen is read at that moment, before
  // the next box covers it. The base class is called as well, since it keeps the count and lengths
  // of the pauses.
  void Pause(int milliseconds) override {
    // A corner that is not on the screen leaves its two values at -1, which no expected box
    // contains.
    Box box{-1, -1, -1, -1};
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c) {
        int ch = VideoCell(0, r, c) & 0xFF;
        if (ch == 0xC9) {
          box.left = c;
          box.top = r;
        }
        if (ch == 0xBC) {
          box.right = c;
          box.bottom = r;
        }
      }
    }
    boxes.push_back(box);
    SimulatedPc::Pause(milliseconds);
  }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Failure messages and the trace below then show columns and rows, not raw bytes.
void PrintTo(const BoxWatchingPc::Box& b, std::ostream* os) {
  *os << "columns " << b.left << ".." << b.right << " rows " << b.top << ".." << b.bottom;
}

struct WatchedScreen {
  std::unique_ptr<BoxWatchingPc> pc = std::make_unique<BoxWatchingPc>();
  // The PC already exists here, since member initialisers run before the constructor's body. It is
  // bound before the calls that use it, and the pattern comes last so that preparing the screen
  // cannot wipe it.
  WatchedScreen() {
    BindPc(*pc);
    testing::ResetVorlentState();
    SelectVideoMemory();
    ReadVideoMode();
    PrepareScreen();
    FillScreenWithPattern(*pc);
  }
};

TEST(ExplodeFrame, GrowsThroughTheExpectedBoxesWithOnePauseEach) {
  using Box = BoxWatchingPc::Box;
  struct Case {
    Box full;
    int16_t pause;
    std::vector<Box> steps;
  } cases[] = {
      {{20, 5, 59, 15},
       30,
       {{39, 10, 40, 11}, {35, 9, 44, 12}, {31, 8, 48, 13}, {27, 7, 52, 14}, {23, 6, 56, 15}}},
      {{20, 5, 59, 8}, 60, {{39, 6, 40, 7}, {25, 5, 54, 8}}},
      {{10, 3, 11, 4}, 40, {}},  // the first small box is the whole box
      {{10, 3, 12, 5}, 40, {{11, 4, 12, 5}}},
  };
  // The first box is two by two at the middle: (20 + 59) / 2 = 39 and (5 + 15) / 2 = 10. Each step
  // then moves the sides by 4 columns and 1 row, so the left edge goes 39, 35, 31, 27, 23. The
  // next would be 19, beyond 20, so the whole box is drawn instead, without a pause. The flatter
  // second box moves 14 columns for each row.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.full));
    WatchedScreen screen;
    ExplodeFrame(static_cast<int16_t>(c.full.left), static_cast<int16_t>(c.full.top),
                 static_cast<int16_t>(c.full.right), static_cast<int16_t>(c.full.bottom), c.pause,
                 kDimmingShadow, kDoubleLineStyle, 0x1F00, "");
    EXPECT_EQ(screen.pc->boxes, c.steps);
    // Ends the test on a mismatch, so the loop below never asks for more pauses than there are
    // expected steps.
    ASSERT_EQ(screen.pc->pause_count(), static_cast<int>(c.steps.size()));
    for (int i = 0; i < screen.pc->pause_count(); ++i) {
      EXPECT_EQ(screen.pc->pause_length(i), c.pause);
    }
  }
}

// The last, whole box covers every cell an intermediate box or its shadow touched.
TEST(ExplodeFrame, EndsWithTheScreenThatDrawFrameGives) {
  WatchedScreen drawn;
  DrawFrame(20, 5, 59, 15, 1, kDimmingShadow, kDoubleLineStyle, 0x1F00, "Title");
  // Taken before the second screen is built, because that one binds its own PC in place of this
  // one.
  std::string expected = testing::ScreenSnapshot(*drawn.pc);

  WatchedScreen exploded;
  ExplodeFrame(20, 5, 59, 15, 30, kDimmingShadow, kDoubleLineStyle, 0x1F00, "Title");
  EXPECT_EQ(testing::ScreenSnapshot(*exploded.pc), expected);
  // The middle of columns 20 to 59 is taken as 40; less half of five letters, 2, the title starts
  // at 38.
  EXPECT_EQ(RowText(*exploded.pc, 5, 38, 42), "Title");
}

TEST(ExplodeFrame, PausesAsOftenAsTheSlowestSideNeeds) {
  struct Case {
    int16_t left, top, right, bottom;
    int pauses;
  } cases[] = {
      {10, 5, 30, 5, 10},   // one row: m = 1, ten steps outward from column 20
      {0, 0, 79, 49, 24},   // m = 2: the rows are slowest
      {10, 10, 30, 5, 10},  // upside down: m would be negative; grows by 1 and ends
  };
  // For the 50-row box, the rows start from 24 and need 24 steps of 1 to reach 0, while the
  // columns, moving 2 at a time from 39, need only 20. A pause follows every box but the last,
  // whole one, which makes 24. The upside-down box shows that the growth ends even when bottom is
  // less than top.
  for (const Case& c : cases) {
    WatchedScreen screen;
    ExplodeFrame(c.left, c.top, c.right, c.bottom, 40, kNoShadow, kSingleLineStyle, 0x1F00, "");
    EXPECT_EQ(screen.pc->pause_count(), c.pauses) << c.left << "," << c.top;
  }
}

}  // namespace
}  // namespace vorlent
