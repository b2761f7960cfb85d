// The movement keys over the tests' record manager: which records the page shows, where the
// bar stands, which end of the page the record manager is at, the record operations each move
// issues (the walks across the page on a change of direction included), the end markers, and
// the sideways scroll at its bounds.
#include "browser/navigation.h"

#include <gtest/gtest.h>

#include "tests/browser/browse_fixture.h"

namespace vorlent {
namespace {

using testing::Brought;
using testing::kOpDirect;
using testing::kOpFirst;
using testing::kOpLast;
using testing::kOpNext;
using testing::kOpPosition;
using testing::kOpPrevious;
using testing::Ops;
using testing::operator+;

class NavigationTest : public testing::BrowseFixture {
 protected:
  LastDirection Direction() const { return TheRecordAccess.lastDirection; }
};

TEST_F(NavigationTest, TheBarMovesWithinThePageWithoutRecordOperations) {
  Open(20);
  EXPECT_EQ(Page(), Records(0));
  EXPECT_EQ(Markers(), "#v");
  struct Step {
    void (*move)();
    int bar;
  } steps[] = {{LineDown, 1},     {LineDown, 2},     {HighlightBottom, 4}, {LineUp, 3},
               {HighlightTop, 0}, {HighlightTop, 0}, {HighlightBottom, 4}, {HighlightBottom, 4}};
  for (const Step& s : steps) {
    s.move();
    EXPECT_EQ(ThePage.highlightLine, s.bar);
    EXPECT_EQ(BarOnScreen(), s.bar);
  }
  EXPECT_EQ(Page(), Records(0));
  EXPECT_EQ(Issued(), Ops({}));
  EXPECT_EQ(Direction(), LastDirection::kForward);
}

TEST_F(NavigationTest, DownOnTheBottomLineScrollsByOneRecord) {
  Open(20);
  HighlightBottom();
  LineDown();
  EXPECT_EQ(Page(), Records(1));
  EXPECT_EQ(Issued(), Brought(kOpNext, 1));
  EXPECT_EQ(ThePage.highlightLine, 4);
  EXPECT_EQ(BarOnScreen(), 4);
  EXPECT_EQ(Direction(), LastDirection::kForward);
  EXPECT_EQ(Markers(), "^v");  // the first record has left the page
}

TEST_F(NavigationTest, DownAtTheLastRecordLeavesThePage) {
  Open(5);
  HighlightBottom();
  LineDown();
  EXPECT_EQ(Page(), Records(0));
  EXPECT_EQ(Issued(), Ops({{kOpNext, 1}}));
  EXPECT_EQ(Markers(), "##");
  EXPECT_EQ(ThePage.highlightLine, 4);
}

TEST_F(NavigationTest, ALineLeftEmptyByAFailedReadShowsNothingOfTheLineBefore) {
  Open(20);
  HighlightBottom();
  rm_->ClearLog();
  rm_->AnswerStatus(kOpPosition, 8);  // the new bottom line's Get Position
  pc_->Script({keys::kEsc});
  LineDown();
  EXPECT_EQ(Issued(), Ops({{kOpNext, 1}, {kOpPosition, 1}}));
  EXPECT_STREQ(ThePage.lines[4], "");
  // The bottom row is blank under the bar: neither record 4, which stood there, nor anything
  // else is left of what was drawn before.
  const BrowserState& w = TheBrowser;
  const int row = w.windowTop + 5 + 4;
  EXPECT_EQ(testing::RowText(*pc_, row, w.windowLeft + 3, w.windowRight - 1), std::string(31, ' '));
  EXPECT_EQ(testing::RowAttributes(*pc_, row, w.windowLeft + 3, w.windowRight - 1),
            std::string(31, '\xF0'));
  EXPECT_EQ(testing::RowText(*pc_, row - 1, w.windowLeft + 3, w.windowLeft + 7), "00040");
}

TEST_F(NavigationTest, AChangeOfDirectionWalksAcrossThePageFirst) {
  Open(20);
  HighlightBottom();
  LineDown();
  LineDown();
  LineDown();
  ASSERT_EQ(Page(), Records(3));
  HighlightTop();
  rm_->ClearLog();

  // Up from the top line after Downs: four Get Previous carry the record manager to the top
  // line, one more brings record 2 in.
  LineUp();
  EXPECT_EQ(Page(), Records(2));
  EXPECT_EQ(Issued(), Ops({{kOpPrevious, 4}}) + Brought(kOpPrevious, 1));
  EXPECT_EQ(Direction(), LastDirection::kBackward);
  rm_->ClearLog();
  LineUp();
  EXPECT_EQ(Page(), Records(1));
  EXPECT_EQ(Issued(), Brought(kOpPrevious, 1));
  rm_->ClearLog();

  // And Down from the bottom line after those Ups walks the other way.
  HighlightBottom();
  LineDown();
  EXPECT_EQ(Page(), Records(2));
  EXPECT_EQ(Issued(), Ops({{kOpNext, 4}}) + Brought(kOpNext, 1));
  EXPECT_EQ(Direction(), LastDirection::kForward);
  EXPECT_EQ(ThePage.highlightLine, 4);
}

TEST_F(NavigationTest, PageDownStopsAtTheLastRecord) {
  Open(20);
  PageDown();
  EXPECT_EQ(Page(), Records(5));
  PageDown();
  HighlightBottom();
  LineDown();
  LineDown();
  ASSERT_EQ(Page(), Records(12));
  rm_->ClearLog();
  PageDown();  // three records before the end
  EXPECT_EQ(Page(), Records(15));
  EXPECT_EQ(Issued(), Brought(kOpNext, 3) + Ops({{kOpNext, 1}}));
  EXPECT_EQ(Markers(), "^#");
  EXPECT_EQ(ThePage.highlightLine, 4);
}

TEST_F(NavigationTest, PageUpAtTheFirstRecordOnlyRedraws) {
  Open(20);
  LineDown();
  PageUp();
  EXPECT_EQ(Page(), Records(0));
  // The walk to the top line, then one Get Previous that meets the start of the file.
  EXPECT_EQ(Issued(), Ops({{kOpPrevious, 5}}));
  EXPECT_EQ(Direction(), LastDirection::kBackward);
  EXPECT_EQ(ThePage.highlightLine, 1);
  EXPECT_EQ(BarOnScreen(), 1);
  EXPECT_EQ(Markers(), "#v");
  // Again: the last status is still end of file, so the loop does not even start.
  rm_->ClearLog();
  PageUp();
  EXPECT_EQ(Issued(), Ops({}));
  EXPECT_EQ(Page(), Records(0));
}

TEST_F(NavigationTest, AnEndOfFileMetWhileWalkingMovesNothing) {
  Open(20);
  LastPage();
  ASSERT_EQ(Page(), Records(15));
  rm_->ClearLog();
  PageDown();
  EXPECT_EQ(Issued(), Ops({{kOpNext, 5}}));
  EXPECT_EQ(Page(), Records(15));
  EXPECT_EQ(Markers(), "^#");
}

TEST_F(NavigationTest, PageUpScrollsBackByAPage) {
  Open(20);
  LastPage();
  rm_->ClearLog();
  PageUp();
  EXPECT_EQ(Page(), Records(10));
  EXPECT_EQ(rm_->CountOf(kOpPrevious), 5);
  EXPECT_EQ(rm_->operation_count(), 15);  // no walk: the manager stood on the top line
  EXPECT_EQ(Markers(), "^v");
}

TEST_F(NavigationTest, FileEnds) {
  Open(20);
  PageDown();
  LineDown();
  rm_->ClearLog();
  LastPage();
  EXPECT_EQ(Page(), Records(15));
  EXPECT_EQ(ThePage.highlightLine, 4);
  EXPECT_EQ(BarOnScreen(), 4);
  EXPECT_EQ(Direction(), LastDirection::kBackward);
  EXPECT_EQ(Markers(), "^#");
  EXPECT_EQ(Issued(), Brought(kOpLast, 1) + Brought(kOpPrevious, 4));
  rm_->ClearLog();
  FirstPage();
  EXPECT_EQ(Page(), Records(0));
  EXPECT_EQ(ThePage.highlightLine, 0);
  EXPECT_EQ(BarOnScreen(), 0);
  EXPECT_EQ(Direction(), LastDirection::kForward);
  EXPECT_EQ(Markers(), "#v");
  EXPECT_EQ(rm_->CountOf(kOpFirst), 1);
  EXPECT_EQ(rm_->CountOf(kOpNext), 4);
}

TEST_F(NavigationTest, FileEndsOfAFileShorterThanThePage) {
  Open(3);
  EXPECT_EQ(Page(), "0 1 2 - -");
  LastPage();
  EXPECT_EQ(Page(), "- - 0 1 2");
  EXPECT_EQ(ThePage.highlightLine, 4);  // on the last record
  EXPECT_EQ(Markers(), "^#");
  FirstPage();
  EXPECT_EQ(Page(), "0 1 2 - -");
  EXPECT_EQ(ThePage.highlightLine, 0);
  EXPECT_EQ(Markers(), "#v");
}

TEST_F(NavigationTest, FirstPageStopsAtAFailingStepWithoutDrawing) {
  Open(20);
  PageDown();
  std::string before = testing::ScreenSnapshot(*pc_);
  rm_->ClearLog();
  // The second Get Next fails; its error window waits for Esc and puts the screen back.
  rm_->AnswerStatus(kOpNext, 5, 1, 1);
  pc_->Script({keys::kEsc});
  FirstPage();
  EXPECT_EQ(testing::ScreenSnapshot(*pc_), before);
  EXPECT_EQ(Issued(), Brought(kOpFirst, 1) + Brought(kOpNext, 1) + Ops({{kOpNext, 1}}));
}

// Sideways scrolling: (line length, starting offset, operation) -> new offset, or the
// operation does nothing and draws nothing.
TEST_F(NavigationTest, SidewaysScrollStaysWithinTheLine) {
  struct Case {
    const char* name;
    std::vector<int> fields;  // each field adds its length + 1 to the line length
    int from;
    void (*scroll)();
    int to;  // -1: nothing happens
  } cases[] = {
      {"rightmost offset", {19, 19, 19, 19, 19}, 0, ScrollRightEnd, 68},
      {"6 stops at the rightmost", {19, 19, 19, 19, 19}, 60, ScrollRightTen, 68},
      {"6 by ten", {19, 19, 19, 19, 19}, 50, ScrollRightTen, 60},
      {"Right to the rightmost", {19, 19, 19, 19, 19}, 67, ScrollRight, 68},
      {"Right at the rightmost", {19, 19, 19, 19, 19}, 68, ScrollRight, -1},
      {"6 at the rightmost", {19, 19, 19, 19, 19}, 68, ScrollRightTen, -1},
      {"Ctrl+Right at the rightmost", {19, 19, 19, 19, 19}, 68, ScrollRightEnd, -1},
      {"4 stops at 0", {19, 19, 19, 19, 19}, 5, ScrollLeftTen, 0},
      {"4 by ten", {19, 19, 19, 19, 19}, 15, ScrollLeftTen, 5},
      {"4 from ten", {19, 19, 19, 19, 19}, 10, ScrollLeftTen, 0},
      {"Left", {19, 19, 19, 19, 19}, 1, ScrollLeft, 0},
      {"Ctrl+Left", {19, 19, 19, 19, 19}, 40, ScrollLeftEnd, 0},
      {"Left at 0", {19, 19, 19, 19, 19}, 0, ScrollLeft, -1},
      {"4 at 0", {19, 19, 19, 19, 19}, 0, ScrollLeftTen, -1},
      {"Ctrl+Left at 0", {19, 19, 19, 19, 19}, 0, ScrollLeftEnd, -1},
      {"line of W + 2: Right", {31}, 0, ScrollRight, -1},
      {"line of W + 2: 6", {31}, 0, ScrollRightTen, -1},
      {"line of W + 2: Ctrl+Right", {31}, 0, ScrollRightEnd, -1},
      {"short line: 6", {5}, 0, ScrollRightTen, -1},
      {"line of W + 3: 6", {32}, 0, ScrollRightTen, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ViewShape shape;
    shape.field_lengths = c.fields;
    Open(20, shape);
    ThePage.columnOffset = static_cast<int16_t>(c.from);
    DrawPage();
    // Marks in the headings row and on a marker cell show what gets drawn again.
    const BrowserState& w = TheBrowser;
    int headings = w.windowTop + 3;
    pc_->WriteWord(kColourVideoSegment,
                   static_cast<uint16_t>((headings * 80 + w.windowLeft + 3) * 2), 0x4242);
    pc_->WriteWord(kColourVideoSegment,
                   static_cast<uint16_t>((headings * 80 + w.windowLeft + 1) * 2), 0x4242);
    c.scroll();
    int expected = c.to < 0 ? c.from : c.to;
    EXPECT_EQ(ThePage.columnOffset, expected);
    bool drawn = testing::CellChar(*pc_, headings, w.windowLeft + 3) != 0x42;
    EXPECT_EQ(drawn, c.to >= 0);
    if (drawn) {
      EXPECT_EQ(testing::RowText(*pc_, headings, w.windowLeft + 3, w.windowLeft + 33),
                std::string(ThePage.headerLines[1] + expected, 31));
    }
    EXPECT_EQ(testing::CellChar(*pc_, headings, w.windowLeft + 1), 0x42);  // markers untouched
    EXPECT_EQ(Issued(), testing::Ops({}));
  }
}

}  // namespace
}  // namespace vorlent
