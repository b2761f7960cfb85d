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
