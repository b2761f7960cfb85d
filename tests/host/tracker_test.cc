// The tracker knows the screen, cursor and pen the program left, and answers the program's
// queries only while asked to.
#include "platform/host/tracker.h"

#include <gtest/gtest.h>

#include <string>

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
