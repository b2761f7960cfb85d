// The tracker knows the screen, cursor and pen the program left, and answers the program's
// queries only while asked to.
#include "platform/host/tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vorlent {
namespace {

void Write(Tracker& t, const std::string& s) {
  t.Write(s.data(), s.size());
}

TEST(Tracker, AnswersQueriesOnlyWhileAPopUpHoldsTheTerminal) {
  Tracker t(25, 80);
  Write(t, "\x1b[c\x1b[6n");
  EXPECT_EQ(t.TakeAnswers(), "");  // the real terminal answers these
  t.SetAnswering(true);
  Write(t, "\x1b[5;10H\x1b[c");
  std::string da = t.TakeAnswers();
  EXPECT_EQ(da.rfind("\x1b[?", 0), 0u) << da;
  Write(t, "\x1b[6n");
  EXPECT_EQ(t.TakeAnswers(), "\x1b[5;10R");
}

TEST(Tracker, KnowsCellsCursorAndPen) {
  Tracker t(25, 80);
  Write(t, "\x1b[2;3H\x1b[1;38;5;208mhot\x1b[m \xE4\xB8\xAD\x1b[?25l\x1b[4;44m");
  TermCell h = t.Cell(1, 2);
  EXPECT_EQ(std::string(h.glyph, h.length), "h");
  EXPECT_TRUE(h.style.fg == TermColour::Indexed(208));
  EXPECT_TRUE(h.style.flags & TermStyle::kBold);
  TermCell wide = t.Cell(1, 6);
  EXPECT_EQ(wide.width, 2);
  EXPECT_EQ(t.Cell(1, 7).width, 0);
  int row, column;
  t.Cursor(&row, &column);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 8);
  EXPECT_FALSE(t.cursor_visible());
  TermStyle pen = t.Pen();
  EXPECT_TRUE(pen.flags & TermStyle::kUnderline);
  EXPECT_TRUE(pen.bg == TermColour::Indexed(4));
}

}  // namespace
}  // namespace vorlent

namespace vorlent {
namespace {

// Long output written in one piece, where text that scrolls away is skipped, must leave the
// same screen, cursor and pen as the same output taken in small pieces.
TEST(Tracker, SkippingTextThatScrollsAwayLeavesTheSameScreen) {
  auto lines = [](int n, const std::string& extra) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      s += "line " + std::to_string(i) + extra + "\r\n";
      if (i % 7 == 0)
        s += "\x1b[3" + std::to_string(i % 8) + ";4" + std::to_string((i / 3) % 8) + "m";
      if (i % 11 == 0) s += "\x1b[m";
    }
    return s;
  };
  struct Case {
    const char* name;
    std::string setup;
    std::string output;
  };
  std::vector<Case> cases = {
      {"plain lines from the bottom row", "\x1b[25;1H", lines(2000, "")},
      {"colours, tabs, wide text, long wrapping lines", "\x1b[25;1H",
       lines(1500, "\t\xE4\xB8\xAD\xE6\x96\x87 " + std::string(150, 'w')) + "tail \x1b[1mbold"},
      {"starting at the top", "\x1b[2J\x1b[H", lines(3000, " x")},
      {"resets written out, and changes that only start with 0", "\x1b[25;1H",
       lines(1200, " \x1b[0;1mb\x1b[0mn\x1b[35;0;4mu")},
      {"a scroll region ends the skipping", "\x1b[25;1H",
       lines(500, "") + "\x1b[5;20r" + lines(500, "r")},
      {"a cursor movement in between", "\x1b[25;1H",
       lines(400, "") + "\x1b[3;3Hmid" + lines(400, "")},
  };
  // Text is looked at eight bytes at a time: a control must end the skip wherever it falls in
  // such a word, also right after characters above 7Fh.
  for (int offset = 0; offset < 9; ++offset) {
    cases.push_back({"a cursor movement at each place in a word", "\x1b[25;1H",
                     lines(300, "") + std::string(static_cast<size_t>(offset), 'x') +
                         "\xC3\xA9\x1b[3;3Hmid" + lines(300, "")});
  }
  for (const Case& c : cases) {
    Tracker whole(25, 80), pieces(25, 80);
    Write(whole, c.setup);
    Write(pieces, c.setup);
    whole.Write(c.output.data(), c.output.size(), true);
    for (size_t i = 0; i < c.output.size(); i += 1000) {
      pieces.Write(c.output.data() + i, std::min<size_t>(1000, c.output.size() - i), true);
    }
    std::vector<TermCell> a, b;
    whole.Snapshot(a);
    pieces.Snapshot(b);
    EXPECT_TRUE(a == b) << c.name;
    int ra, ca, rb, cb;
    whole.Cursor(&ra, &ca);
    pieces.Cursor(&rb, &cb);
    EXPECT_EQ(ra, rb) << c.name;
    EXPECT_EQ(ca, cb) << c.name;
    EXPECT_TRUE(whole.Pen() == pieces.Pen()) << c.name;
  }
}

}  // namespace
}  // namespace vorlent

namespace vorlent {
namespace {

std::string RowText(const Tracker& t, int row) {
  std::string s;
  for (int c = 0; c < t.columns(); ++c) {
    TermCell cell = t.Cell(row, c);
    if (cell.width != 0) s.append(cell.glyph, cell.length);
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A window that gets fewer rows loses the rows below the cursor first, as in the terminals;
// the cursor stays on the screen and every erase a shell writes after the resize is safe.
TEST(Tracker, AShrinkingWindowLosesTheRowsBelowTheCursorFirst) {
  struct Case {
    const char* erase;
    const char* top;
    const char* bottom;
  } cases[] = {{"\x1b[K", "1", "26"}, {"\x1b[1K", "1", "26"}, {"\x1b[2K", "1", "26"},
               {"\x1b[J", "1", ""},   {"\x1b[1J", "", "26"},  {"\x1b[5X", "1", "26"}};
  for (const Case& c : cases) {
    const char* erase = c.erase;
    Tracker t(50, 100);
    std::string lines = "\x1b[H\x1b[2J";
    for (int i = 1; i <= 45; ++i) lines += std::to_string(i) + "\r\n";
    Write(t, lines + "\x1b[3;1H");
    t.Resize(26, 100);
    int row, column;
    t.Cursor(&row, &column);
    EXPECT_EQ(row, 2) << erase;
    EXPECT_EQ(column, 0) << erase;
    Write(t, std::string(erase) + "prompt");
    EXPECT_EQ(RowText(t, 0), c.top) << erase;
    EXPECT_EQ(RowText(t, 25), c.bottom) << erase;
  }
  // With the cursor near the bottom, rows go from the top as well, and no further.
  Tracker t(50, 100);
  std::string lines = "\x1b[H\x1b[2J";
  for (int i = 1; i <= 45; ++i) lines += std::to_string(i) + "\r\n";
  Write(t, lines + "\x1b[41;1H");
  t.Resize(26, 100);
  int row, column;
  t.Cursor(&row, &column);
  EXPECT_EQ(row, 25);
  EXPECT_EQ(RowText(t, 25), "41");
  EXPECT_EQ(RowText(t, 0), "16");
}

// Output that once crashed the tracker: a cursor moved up, a resize to fewer rows, then text.
TEST(Tracker, TextAfterAShrinkNeverWritesOutsideTheScreen) {
  const unsigned char input[] = {0x68, 0x36, 0x68, 0x1b, 0x5b, 0x34, 0x68, 0x1b, 0x28, 0x30, 0x71,
                                 0x31, 0x33, 0x3b, 0x95, 0x91, 0x1b, 0x5b, 0x31, 0x38, 0x3b, 0x32,
                                 0x35, 0x48, 0xe2, 0x95, 0x95, 0x90, 0xe2, 0x1b, 0x5b, 0x37, 0x3b,
                                 0x37, 0x48, 0xe2, 0x20, 0x2d, 0x32, 0x48, 0xe2, 0x95, 0xe2, 0x95};
  const char* bytes = reinterpret_cast<const char*>(input);
  for (int rows = 1; rows < 54; ++rows) {
    Tracker t(54, 118);
    t.Write(bytes, 35);
    t.Resize(rows, 118);
    t.Write(bytes + 35, sizeof input - 35);
    int row, column;
    t.Cursor(&row, &column);
    EXPECT_GE(row, 0) << rows;
    EXPECT_LT(row, rows) << rows;
  }
}

// A cursor saved at a place a shrinking window loses comes back on the screen, as the terminals
// put it: on the last row (or the bottom margin in origin mode) and the last column.
TEST(Tracker, ACursorSavedWhereAShrinkLosesComesBackOnTheScreen) {
  struct Case {
    const char* name;
    const char* save;
    const char* after_shrink;
    const char* restore;
    int row;
    int column;
  } cases[] = {
      {"ESC 8",
       "\x1b[24;80Hx\x1b"
       "7",
       "",
       "\x1b"
       "8",
       9, 79},
      {"mode 1048", "\x1b[24;80Hx\x1b[?1048h", "", "\x1b[?1048l", 9, 79},
      {"mode 1049", "\x1b[24;80Hx\x1b[?1049h", "", "\x1b[?1049l", 9, 79},
      {"ESC 8, then text",
       "\x1b[24;80Hx\x1b"
       "7",
       "",
       "\x1b"
       "8"
       "ab",
       9, 1},
      {"origin mode, margins set after the shrink",
       "\x1b[?6h\x1b[24;80Hx\x1b"
       "7",
       "\x1b[2;5r",
       "\x1b"
       "8",
       4, 79},
  };
  for (const Case& c : cases) {
    Tracker t(24, 80);
    Write(t, c.save);
    t.Resize(10, 80);
    Write(t, c.after_shrink);
    Write(t, c.restore);
    int row, column;
    t.Cursor(&row, &column);
    EXPECT_EQ(row, c.row) << c.name;
    EXPECT_EQ(column, c.column) << c.name;
  }
}

// The cursor waits in the last column only after a character printed there.
TEST(Tracker, KnowsWhenTheCursorWaitsToWrap) {
  struct Case {
    const char* name;
    std::string output;
    bool pending;
  } cases[] = {
      {"a full line", std::string(80, 'x'), true},
      {"a full line, then a colour", std::string(80, 'x') + "\x1b[31m", true},
      {"a full line in pieces", std::string(79, 'x') + "\x1b[1m" + "y", true},
      {"one short of the line", std::string(79, 'x'), false},
      {"moved to the last column", "\x1b[1;80H", false},
      {"a full line, then a return", std::string(80, 'x') + "\r", false},
      {"a wide character at the end", std::string(78, 'x') + "\xE4\xB8\xAD", true},
      {"no autowrap", "\x1b[?7l" + std::string(80, 'x'), false},
  };
  for (const Case& c : cases) {
    Tracker t(25, 80);
    Write(t, c.output);
    EXPECT_EQ(t.pending_wrap(), c.pending) << c.name;
  }
  Tracker t(25, 80);
  Write(t, std::string(80, 'x'));
  Write(t, "\x1b[m");
  EXPECT_TRUE(t.pending_wrap());
}

// Where libvterm differs from the common terminals, the tracker follows the terminals.
TEST(Tracker, FollowsTheTerminalsWhereLibvtermDiffers) {
  Tracker t(25, 80);
  Write(t, "row one\r\n\x1b[?3h");  // DECCOLM clears and homes
  EXPECT_EQ(RowText(t, 0), "");
  Write(t, "\x1b[3;1Hdouble\x1b#6\x1b(A#\x1b(B");  // no double width, no national set
  EXPECT_EQ(RowText(t, 2), "double#");
  Write(t, "\x1b[?5h");  // the reverse screen is the terminal's, not the cells'
  EXPECT_FALSE(t.Cell(2, 0).style.flags & TermStyle::kReverse);
}

// What libvterm's cells cannot hold themselves is carried cell by cell beside them.
TEST(Tracker, KeepsLineDrawingDimAndConcealPerCell) {
  Tracker t(25, 80);
  Write(t, "\x1b(0q\x1b(Bq\x1b)0\x0eq\x0f\x1b[2md\x1b[0;8mc\x1b[0;2;38;5;2mx\x1b[mn\x0e\x1b[mq");
  EXPECT_TRUE(t.Cell(0, 0).line_drawing);
  EXPECT_EQ(t.Cell(0, 0).glyph[0], 'q');
  EXPECT_FALSE(t.Cell(0, 1).line_drawing);
  EXPECT_TRUE(t.Cell(0, 2).line_drawing);
  EXPECT_EQ(t.Cell(0, 3).style.flags, TermStyle::kDim);
  EXPECT_EQ(t.Cell(0, 4).style.flags, TermStyle::kInvisible);
  EXPECT_EQ(t.Cell(0, 5).style.flags, TermStyle::kDim);
  EXPECT_TRUE(t.Cell(0, 5).style.fg == TermColour::Indexed(2));
  EXPECT_EQ(t.Cell(0, 6).style.flags, 0);
  EXPECT_TRUE(t.Cell(0, 7).line_drawing);  // a reset of the pen keeps the shifted set
}

}  // namespace
}  // namespace vorlent

namespace vorlent {
namespace {

// A window one column wide takes wide characters like any other.
TEST(Tracker, AWideCharacterInAOneColumnWindow) {
  Tracker t(5, 1);
  Write(t, "a\xE4\xB8\xAD\xE4\xB8\xAD");
  Tracker u(5, 10);
  u.Resize(5, 1);
  Write(u, "\xE4\xB8\xAD");
  int row, column;
  u.Cursor(&row, &column);
  EXPECT_LT(row, 5);
}

}  // namespace
}  // namespace vorlent

namespace vorlent {
namespace {

// C1 controls written in UTF-8 show nothing and leave the cursor where it is, as in tmux.
TEST(Tracker, Utf8C1ControlsLeaveTheCursorAlone) {
  for (size_t piece : {size_t{1}, size_t{3}, size_t{1000}}) {
    Tracker t(5, 10);
    std::string text = "ab";
    for (int i = 0; i < 100; ++i) text += "\xC2\x89\xC2\x84";
    text += "c";
    for (size_t i = 0; i < text.size(); i += piece)
      t.Write(text.data() + i, std::min(piece, text.size() - i));
    int row, column;
    t.Cursor(&row, &column);
    EXPECT_EQ(row, 0) << piece;
    EXPECT_EQ(column, 3) << piece;
  }
}

}  // namespace
}  // namespace vorlent

namespace vorlent {
namespace {

// A repeat before any character was printed, as terminfo's rep may send it.
TEST(Tracker, ARepeatBeforeAnyCharacterReturns) {
  Tracker t(25, 80);
  Write(t, "\n\x1b[5b");
  int row, column;
  t.Cursor(&row, &column);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(RowText(t, 0), "");
}

}  // namespace
}  // namespace vorlent

namespace vorlent {
namespace {

// Control sequences with more parameters than libvterm has room for, whole or in pieces.
TEST(Tracker, ControlSequencesWithManyParameters) {
  std::string sgr = "\x1b[1";
  for (int i = 0; i < 40; ++i) sgr += ";3";
  sgr += "mx\x1b[";
  for (int i = 0; i < 70; ++i) sgr += ":";
  sgr += "?3hy\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18\rz\x1b'[";
  for (int i = 0; i < 20; ++i) sgr += ":";  // a sequence that begins after an intermediate
  sgr += "4h";
  for (size_t piece : {size_t{1}, size_t{7}, sgr.size()}) {
    Tracker t(25, 80);
    for (size_t i = 0; i < sgr.size(); i += piece)
      t.Write(sgr.data() + i, std::min(piece, sgr.size() - i));
    EXPECT_TRUE(t.Cell(0, 0).style.flags & TermStyle::kBold) << piece;
    EXPECT_TRUE(t.Cell(0, 0).style.flags & TermStyle::kItalic) << piece;
    int row, column;
    t.Cursor(&row, &column);
    EXPECT_EQ(row, 0) << piece;
  }
}

}  // namespace
}  // namespace vorlent

namespace vorlent {
namespace {

// An escape inside a control string ends it: what follows is a sequence of its own.
TEST(Tracker, AnEscapeInsideAControlStringStartsASequence) {
  std::string s =
      "\x1bXsos\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18mb\x1b]0;t\x1b[4mu"
      "\x1b_apc\x1b\\v\x1b^pm\x1b\\w";
  for (size_t piece : {size_t{1}, s.size()}) {
    Tracker t(25, 80);
    for (size_t i = 0; i < s.size(); i += piece)
      t.Write(s.data() + i, std::min(piece, s.size() - i));
    EXPECT_EQ(RowText(t, 0), "buvw") << piece;  // the strings show nothing, as in the terminals
    EXPECT_TRUE(t.Cell(0, 0).style.flags & TermStyle::kBold) << piece;
    EXPECT_TRUE(t.Cell(0, 1).style.flags & TermStyle::kUnderline) << piece;
  }
}

}  // namespace
}  // namespace vorlent

namespace vorlent {
namespace {

// Margins that libvterm took but the window no longer has room for go with the resize.
TEST(Tracker, MarginsGoWithAResize) {
  Tracker t(25, 53);
  Write(t, "\x1b[7;15r\x1b[\x97\x97r\x1b[5;1H");
  t.Resize(1, 2);
  Write(t, "ww\r\nww\x1b[Lxx\x1b[M");
  int row, column;
  t.Cursor(&row, &column);
  EXPECT_EQ(row, 0);
}

}  // namespace
}  // namespace vorlent
