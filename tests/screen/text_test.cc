// Direct text output and the fixed-buffer string operations.
#include "screen/text.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/video.h"
#include "tests/support/bound_pc.h"
#include "tests/support/screen_rows.h"

namespace vorlent {
namespace {

using testing::BoundPc;
using testing::RowAttributes;
using testing::RowText;

// Cells are taken as one run through video memory, so column 80 of a row is column 0 of the next.
// "ABCDEFGH" from column 75 puts A to E in columns 75 to 79 and FGH at the start of row 4.
TEST(WriteText, StoresCellsAndWrapsPastColumnSeventyNine) {
  struct Case {
    int16_t column, row;
    const char* text;
    // Usually the row written to; the "Hello" case writes at the start of row 11 and names row 10,
    // to show that the end of the row above stays untouched.
    int first_row;
    std::string first_row_text;  // columns 69..79 of first_row
    std::string next_row_text;   // columns 0..7 of the row below
  } cases[] = {
      {75, 3, "ABCDEFGH", 3, "......ABCDE", "FGH....."},
      {72, 3, "", 3, "...........", "........"},
      {79, 10, "xy", 10, "..........x", "y......."},
      {0, 11, "Hello", 10, "...........", "Hello..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BoundPc pc;
    pc.PrepareDisplay();
    // The background of dots is itself one text of 2000 characters, which relies on the same
    // wrapping to fill all 25 rows.
    WriteText(0, 0, std::string(80 * 25, '.').c_str(), 7, 0, 7, 0);
    WriteText(c.column, c.row, c.text, 15, 1, 0, 7);
    EXPECT_EQ(RowText(*pc, c.first_row, 69, 79), c.first_row_text);
    EXPECT_EQ(RowText(*pc, c.first_row + 1, 0, 7), c.next_row_text);
  }
}

// The first colour pair is foreground and background for colour, the second for monochrome: 15 on
// 1 is 0x1F, 0 on 7 is 0x70.
TEST(WriteText, PicksTheMonochromeColoursOnMode7) {
  struct Case {
    Adapter adapter;
    char attribute;
  } cases[] = {{Adapter::kVga, 0x1F}, {Adapter::kMonochrome, 0x70}};
  for (const Case& c : cases) {
    BoundPc pc(c.adapter);
    pc.PrepareDisplay();
    WriteText(10, 2, "abc", 15, 1, 0, 7);
    EXPECT_EQ(RowText(*pc, 2, 10, 12), "abc");
    EXPECT_EQ(RowAttributes(*pc, 2, 10, 12), std::string(3, c.attribute));
  }
}

TEST(WriteText, DoesNotMoveTheCursor) {
  BoundPc pc;
  pc.PrepareDisplay();
  pc->SetCursor(0, 4, 4);
  WriteText(0, 0, "text", 7, 0, 7, 0);
  EXPECT_EQ(pc->cursor_position(0), 0x0404);
  // Interrupt 0x10 function 0x02 sets the cursor position. Counting it also catches a writer that
  // moves the cursor and puts it back, which the position alone would not show.
  EXPECT_EQ(pc->CountInterrupts(0x10, 0x02), 0);
}

// The writers do not clip; the video memory's end is where a stray write stops.
TEST(WriteText, WritesBeyondVideoMemoryAreDropped) {
  BoundPc pc(Adapter::kMonochrome);
  pc.PrepareDisplay();
  // Cell 2047 is the last word of the 4 KB monochrome memory: row 25, column 47.
  WriteText(47, 25, "XYZ", 7, 0, 7, 0);
  // Row 25, column 47 is cell 25 * 80 + 47 = 2047, at byte 4094. X fills that last word, and Y and
  // Z fall behind the end.
  EXPECT_EQ(pc->ReadWord(kMonoVideoSegment, 4094), 0x0700 | 'X');
  WriteText(0, 1000, "far away", 7, 0, 7, 0);
  WriteText(-100, -3, "before the start", 7, 0, 7, 0);
  // Row 32000 begins at byte 5,120,000, an exact multiple of 4096, so an address that wrapped
  // round the monochrome memory would hit the first cell, which is read next.
  WriteColumnText(0, 32000, "\xB3 far", 7, 0, 7, 0, 15, 1);
  EXPECT_EQ(RowText(*pc, 0, 0, 3), "    ");
}

TEST(WriteColumnText, SeparatorsTakeTheLineColours) {
  struct Case {
    Adapter adapter;
    std::string attributes;
  } cases[] = {
      {Adapter::kVga, "\x1F\x1E\x1F\x1F\x1E"},
      // Monochrome: separators light grey on black whatever the line colours.
      {Adapter::kMonochrome, "\x70\x07\x70\x70\x07"},
  };
  for (const Case& c : cases) {
    BoundPc pc(c.adapter);
    pc.PrepareDisplay();
    // The literal is split because a hex escape takes every hex digit after it: "\xB3bc" would be
    // read as a single escape. The text starts at column 78, so the colours are also checked
    // across the row wrap.
    WriteColumnText(78, 6,
                    "a\xB3"
                    "bc\xB3",
                    15, 1, 0, 7, 14, 1);
    EXPECT_EQ(RowText(*pc, 6, 78, 79) + RowText(*pc, 7, 0, 2),
              "a\xB3"
              "bc\xB3");
    EXPECT_EQ(RowAttributes(*pc, 6, 78, 79) + RowAttributes(*pc, 7, 0, 2), c.attributes);
  }
}

// A cut that does not fit gives the whole text, not a shortened piece. MidPart with n 3 and start
// 4 needs 7 of 6 characters and returns "abcdef", while n 0 at start 6 just fits and returns "".
TEST(StringParts, CutWithinBoundsOrGiveTheWholeText) {
  enum Op { kLeft, kRight, kMid };
  struct Case {
    Op op;
    // Only kMid uses start; it counts from 0.
    int16_t n, start;
    const char* expected;
  } cases[] = {
      {kLeft, 3, 0, "abc"},      {kLeft, 6, 0, "abcdef"},  {kLeft, 7, 0, "abcdef"},
      {kLeft, -1, 0, "abcdef"},  {kLeft, 0, 0, ""},        {kRight, 2, 0, "ef"},
      {kRight, 0, 0, ""},        {kRight, 6, 0, "abcdef"}, {kRight, 7, 0, "abcdef"},
      {kRight, -2, 0, "abcdef"}, {kMid, 3, 2, "cde"},      {kMid, 3, 4, "abcdef"},
      {kMid, 0, 6, ""},          {kMid, 3, -1, "abcdef"},  {kMid, -1, 2, "abcdef"},
      {kMid, 6, 0, "abcdef"},    {kMid, 1, 5, "f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.op << " n " << c.n << " start " << c.start);
    const char* result = c.op == kLeft    ? LeftPart("abcdef", c.n)
                         : c.op == kRight ? RightPart("abcdef", c.n)
                                          : MidPart("abcdef", c.n, c.start);
    EXPECT_STREQ(result, c.expected);
  }
}

TEST(StringParts, TextsBeyondTheBufferGiveTheEmptyString) {
  std::string fits(512, 'x');
  std::string too_long(513, 'x');
  EXPECT_EQ(std::string(LeftPart(fits.c_str(), 512)), fits);
  EXPECT_EQ(std::string(RightPart(fits.c_str(), 1)), "x");
  EXPECT_EQ(std::string(MidPart(fits.c_str(), 2, 510)), "xx");
  // The limit applies to the source, not to the piece asked for: three characters would fit, but a
  // source of 513 gives "".
  EXPECT_STREQ(LeftPart(too_long.c_str(), 3), "");
  EXPECT_STREQ(RightPart(too_long.c_str(), 3), "");
  EXPECT_STREQ(MidPart(too_long.c_str(), 3, 0), "");
  EXPECT_STREQ(LeftPart(nullptr, 3), "");
}

TEST(StringParts, SpacesAreLimitedToTheBuffer) {
  struct Case {
    int16_t n;
    size_t length;
  } cases[] = {{600, 512}, {512, 512}, {80, 80}, {1, 1}, {0, 0}, {-3, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(Spaces(c.n)), std::string(c.length, ' ')) << c.n;
  }
}

// The four results are held together before they are compared, so a buffer shared between
// operations would show up as a wrong text. The second LeftPart returns the same address and
// changes what left reads, so a caller must copy a result it needs beyond the next call of that
// operation.
TEST(StringParts, EachOperationOwnsItsBuffer) {
  const char* left = LeftPart("abcdef", 2);
  const char* mid = MidPart("uvwxyz", 2, 1);
  const char* spaces = Spaces(3);
  const char* right = RightPart("ghijkl", 1);
  EXPECT_STREQ(left, "ab");
  EXPECT_STREQ(mid, "vw");
  EXPECT_STREQ(spaces, "   ");
  EXPECT_STREQ(right, "l");
  const char* again = LeftPart("0123", 1);
  EXPECT_EQ(again, left);
  EXPECT_STREQ(left, "0");
}

// A result may be cut again by the same operation: the text is measured before the buffer is
// touched.
TEST(StringParts, AResultCanBeCutByItsOwnOperation) {
  EXPECT_STREQ(LeftPart(LeftPart("abcdef", 4), 2), "ab");
  EXPECT_STREQ(RightPart(RightPart("abcdef", 4), 1), "f");
  // The inner cut gives "bcde", and two characters from position 1 of that are "cd"; source and
  // destination are the same buffer here.
  EXPECT_STREQ(MidPart(MidPart("abcdef", 4, 1), 2, 1), "cd");
}

}  // namespace
}  // namespace vorlent
