// The browser window on the screen: its place and size for every window width and height, the
// menu bar with its hot letters, the rules, headings and lines in the text area, the
// highlight bar broken at each │, the file-end markers, and the monochrome attributes.
#include "browser/browser_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "browser/browser_page.h"
#include "tests/browser/browser_fixture.h"
#include "tests/support/screen_rows.h"

namespace vorlent {
namespace {

using testing::BrowserFixture;
using testing::kBar;
using testing::RowAttributes;
using testing::RowText;

// The few non-ASCII characters the window shows, written readably in the tests.
std::string Cp437(std::string_view utf8) {
  // Each glyph takes several bytes of UTF-8 in this source but a single byte on the screen, so a
  // converted string has one char per screen cell and can be compared directly with RowText().
  static const struct {
    const char* glyph;
    char code;
  } kGlyphs[] = {{"═", '\xCD'}, {"║", '\xBA'}, {"╔", '\xC9'}, {"╗", '\xBB'}, {"╚", '\xC8'},
                 {"╝", '\xBC'}, {"╠", '\xCC'}, {"╣", '\xB9'}, {"╦", '\xCB'}, {"╩", '\xCA'},
                 {"╤", '\xD1'}, {"╪", '\xD8'}, {"╧", '\xCF'}, {"│", '\xB3'}, {"▓", '\xB2'},
                 {"■", '\xFE'}, {"▲", '\x1E'}, {"▼", '\x1F'}};
  std::string out;
  // The loop has no step of its own: a match moves i past the whole glyph, and otherwise the copy
  // at the end moves it by one byte.
  for (size_t i = 0; i < utf8.size();) {
    bool found = false;
    for (const auto& g : kGlyphs) {
      const size_t n = std::strlen(g.glyph);
      if (utf8.compare(i, n, g.glyph) == 0) {
        out.push_back(g.code);
        i += n;
        found = true;
        break;
      }
    }
    // ASCII passes through unchanged. A non-ASCII character missing from kGlyphs would be copied
    // byte by byte and make the row longer than its cells, so a new glyph must be added to the
    // table before an expected row can use it.
    if (!found) out.push_back(utf8[i++]);
  }
  return out;
}

class BrowserWindowTest : public BrowserFixture {
 protected:
  // Needs a successful OpenView() first, because the page and its markers are drawn from the lines
  // and positions that OpenView() leaves in ThePage.
  void Draw() {
    DrawBrowserWindow();
    DrawPage();
    DrawEndMarkers();
  }
};

// With width 26 and 2 rows the frame takes 31 columns (width + 5) and 10 screen rows (rows + 8).
// Display lines begin three columns right of the frame's left edge, at column 28, and fill 27
// columns up to column 54.
TEST_F(BrowserWindowTest, NarrowestWindowAsDrawn) {
  DefinePartsView(2, 26);
  AddPartsFile(3);
  ASSERT_EQ(OpenView(), 0);
  Draw();
  const char* expected[] = {
      "╔═════════════════════════════╗", "║          Vorlent            ║",
      "╠═╦══════╤════════════╤═════╤═╣", "║■║ Code │    Name    │ Qty │ ║",
      "║▓╠══════╪════════════╪═════╪═╣", "║▓║P10   │Part 0      │     │ ║",
      "║▼║P11   │Part 1      │     │ ║", "╠═╩══════╧════════════╧═════╧═╣",
      "║ Viw Sch Pst Unl Abt Hlp Ext ║", "╚═════════════════════════════╝",
  };
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(RowText(pc, 8 + i, 25, 55), Cp437(expected[i])) << "row " << 8 + i;
  }
  // Colours: title yellow, headings light green, rules and frame bright white, all on blue.
  EXPECT_EQ(RowAttributes(pc, 9, 36, 42), std::string(7, '\x1E'));
  // Columns 28 to 33 are the six cells of the Code heading; its separator follows in column 34 and
  // has the colour of the rules, not of the headings.
  EXPECT_EQ(RowAttributes(pc, 11, 28, 33), std::string(6, '\x1A'));
  EXPECT_EQ(testing::CellAttribute(pc, 11, 34), 0x1F);  // the separator among the headings
  EXPECT_EQ(RowAttributes(pc, 10, 25, 55), std::string(31, '\x1F'));
  EXPECT_EQ(RowAttributes(pc, 11, 26, 26), "\x1E");  // markers and track yellow
  EXPECT_EQ(RowAttributes(pc, 12, 26, 26), "\x1E");
  // Row 14 is the second display line. Row 13, the first, is left out because the highlight bar
  // stands on it.
  EXPECT_EQ(RowAttributes(pc, 14, 28, 54), std::string(27, '\x1F'));
}

// The widths come in pairs, the narrowest and the widest tested for each menu text, so a shifted
// threshold shows up: 33 still has the shortest menu and 34 the next one. The left edge is (76 -
// width) / 2 rounded down, so width 33 gives 21, and the right edge is left + width + 4, here 58.
// Within a pair the menu keeps its column although the frame moves.
TEST_F(BrowserWindowTest, PlaceAndMenuFollowTheViewsWidthAndRows) {
  struct Case {
    int16_t width;
    int left, right;
    const char* menu;
    int start;
    int letters[7];
  } cases[] = {
      {26, 25, 55, "Viw Sch Pst Unl Abt Hlp Ext", 27, {27, 31, 35, 39, 43, 47, 51}},
      {33, 21, 58, "Viw Sch Pst Unl Abt Hlp Ext", 27, {27, 31, 35, 39, 43, 47, 51}},
      {34, 21, 59, "Viw  Sch  Pst  Unl  Abt  Hlp  Ext", 23, {23, 28, 33, 38, 43, 48, 53}},
      {42, 17, 63, "Viw  Sch  Pst  Unl  Abt  Hlp  Ext", 23, {23, 28, 33, 38, 43, 48, 53}},
      {43, 16, 63, "View  Srch  Past  Unld  Abot  Help  Exit", 20, {20, 26, 32, 38, 44, 50, 56}},
      {49, 13, 66, "View  Srch  Past  Unld  Abot  Help  Exit", 20, {20, 26, 32, 38, 44, 50, 56}},
      {50,
       13,
       67,
       "View  Search  Paste  Unload  About  Help  Exit",
       17,
       {17, 23, 31, 38, 46, 53, 59}},
      {55,
       10,
       69,
       "View  Search  Paste  Unload  About  Help  Exit",
       17,
       {17, 23, 31, 38, 46, 53, 59}},
      {56,
       10,
       70,
       "View   Search   Paste   Unload   About   Help   Exit",
       15,
       {15, 22, 31, 39, 48, 56, 63}},
      {70,
       3,
       77,
       "View   Search   Paste   Unload   About   Help   Exit",
       15,
       {15, 22, 31, 39, 48, 56, 63}},
  };
  // The bottom row is top + rows + 7: 8 + 2 + 7 = 17 and 1 + 15 + 7 = 23.
  struct Height {
    int16_t rows;
    int top, bottom;
  } heights[] = {{2, 8, 17}, {15, 1, 23}};
  for (const Height& h : heights) {
    for (const Case& c : cases) {
      SCOPED_TRACE("width " + std::to_string(c.width) + ", rows " + std::to_string(h.rows));
      // Runs the fixture's setup again so that each case starts with a prepared display and an
      // empty record manager; otherwise the window and file of the previous case would still be
      // there.
      SetUp();
      DefinePartsView(h.rows, c.width);
      // Twenty records are more than the 15 rows of the taller window, so the last display line
      // compared below holds a record and not an end-of-file line.
      AddPartsFile(20);
      ASSERT_EQ(OpenView(), 0);
      Draw();
      const BrowserState& w = TheBrowser;
      EXPECT_EQ(w.windowLeft, c.left);
      EXPECT_EQ(w.windowRight, c.right);
      EXPECT_EQ(w.windowTop, h.top);
      EXPECT_EQ(w.windowBottom, h.bottom);
      const int menu_row = h.bottom - 1;
      const int end = c.start + static_cast<int>(std::strlen(c.menu)) - 1;
      EXPECT_EQ(RowText(pc, menu_row, c.start, end), c.menu);
      // Starts with every menu cell white and then turns the first letter of each entry yellow.
      // The letters are screen columns, so they are made relative to the menu's start: at width
      // 34, column 28 becomes index 5.
      std::string attributes(std::strlen(c.menu), '\x1F');
      for (int column : c.letters) attributes[column - c.start] = '\x1E';
      EXPECT_EQ(RowAttributes(pc, menu_row, c.start, end), attributes);
      EXPECT_EQ(RowText(pc, menu_row, c.left + 1, c.start - 1),
                std::string(c.start - c.left - 1, ' '));
      // The text area is width + 1 columns: the last display line ends at the frame.
      EXPECT_EQ(RowText(pc, h.bottom - 3, c.left + 3, c.right - 1),
                std::string(ThePage.lines[h.rows - 1], c.width + 1));
      // The right frame cell beside the last display line must survive; a line drawn one column
      // too wide would overwrite it.
      EXPECT_EQ(testing::CellChar(pc, h.bottom - 3, c.right), 0xBA);
    }
  }
}

// The bar is broken wherever the byte \xB3 appears in the drawn line, whether it ends a column or
// comes from the record itself. Here the name holds one, at index 8 of the line.
TEST_F(BrowserWindowTest, HighlightBarIsBrokenAtEverySeparatorAlsoInsideRecords) {
  DefinePartsView(3, 26);
  manager.AddFile("PARTS.DAT", {{"a", PartRecord("a", "x\xB3y")}, {"b", PartRecord("b", "z")}});
  ASSERT_EQ(OpenView(), 0);
  Draw();
  // Line 0 on row 12 (window rows 7..18), highlighted; line 1 plain.
  const int top = TheBrowser.windowTop;
  const std::string line0 = std::string("a     ") + kBar + "x" + kBar + "y" + std::string(9, ' ') +
                            kBar + "     " + kBar + " ";
  EXPECT_EQ(RowText(pc, top + 5, 28, 54), line0);
  // Indexes 6, 19 and 25 are the column separators and 8 is the byte inside the name; these cells
  // keep the plain attribute while the rest of the 27 take the bar's.
  std::string highlight(27, '\xF0');
  for (int at : {6, 8, 19, 25}) highlight[at] = '\x1F';
  EXPECT_EQ(RowAttributes(pc, top + 5, 28, 54), highlight);
  EXPECT_EQ(RowAttributes(pc, top + 6, 28, 54), std::string(27, '\x1F'));

  // Moving the bar redraws both lines.
  DrawDisplayLine(0, false);
  // DrawDisplayLine() changes only the line it is given, so moving the bar takes two calls: one to
  // clear the old line and one to mark the new.
  DrawDisplayLine(1, true);
  EXPECT_EQ(RowAttributes(pc, top + 5, 28, 54), std::string(27, '\x1F'));
  std::string second(27, '\xF0');
  // The second record has no \xB3 of its own, so only the three column separators break its bar.
  for (int at : {6, 19, 25}) second[at] = '\x1F';
  EXPECT_EQ(RowAttributes(pc, top + 6, 28, 54), second);
}

// Offset 7 skips the six characters of Code and its separator, so Name starts at the left edge of
// the text area. DrawPage() alone is enough, since it draws the rules and headings as well as the
// records, all from the same offset.
TEST_F(BrowserWindowTest, ColumnOffsetShiftsHeadersAndLinesTogether) {
  DefinePartsView(2, 26);
  AddPartsFile(3);
  ASSERT_EQ(OpenView(), 0);
  Draw();
  ThePage.columnOffset = 7;
  DrawPage();
  EXPECT_EQ(RowText(pc, 10, 28, 54), Cp437("════════════╤═════╤════════"));
  EXPECT_EQ(RowText(pc, 11, 28, 54), Cp437("    Name    │ Qty │        "));
  EXPECT_EQ(RowText(pc, 13, 28, 54), Cp437("Part 0      │     │        "));
  EXPECT_EQ(RowText(pc, 15, 28, 54), Cp437("════════════╧═════╧════════"));
}

// The markers go by record positions, not by whether records remain. With one record in four rows
// the bottom line is an end-of-file line at position 0, which is not the last record, so ▼ is
// shown although nothing follows.
TEST_F(BrowserWindowTest, EndMarkersShowWhetherTheFileEndsAreOnThePage) {
  struct Case {
    int records;
    int16_t rows;
    char top, bottom;
  } cases[] = {
      {1, 4, '\xFE', '\x1F'},  // end-of-file lines below the only record
      {4, 4, '\xFE', '\xFE'},  // the whole file exactly
      {9, 4, '\xFE', '\x1F'},  // more below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    SetUp();
    DefinePartsView(c.rows, 26);
    AddPartsFile(c.records);
    ASSERT_EQ(OpenView(), 0);
    Draw();
    const BrowserState& w = TheBrowser;
    // The top marker stands on the headings row and the bottom one beside the last display line.
    // The casts are needed because '\xFE' is negative where char is signed and would not equal the
    // cell's byte.
    EXPECT_EQ(testing::CellChar(pc, w.windowTop + 3, w.windowLeft + 1),
              static_cast<uint8_t>(c.top));
    EXPECT_EQ(testing::CellChar(pc, w.windowBottom - 3, w.windowLeft + 1),
              static_cast<uint8_t>(c.bottom));
  }
  // A page that no longer starts at the first record, and one whose top is an end-of-file
  // line, show ▲.
  for (uint32_t top_position : {PartPosition(9, 1), 0u}) {
    std::memcpy(ThePage.positions[0], &top_position, 4);
    DrawEndMarkers();
    const BrowserState& w = TheBrowser;
    EXPECT_EQ(testing::CellChar(pc, w.windowTop + 3, w.windowLeft + 1), 0x1E);
    EXPECT_EQ(testing::CellAttribute(pc, w.windowTop + 3, w.windowLeft + 1), 0x1E);
  }
}

// A highlight outside the page is a fault of the browser, not of its input: where the asserts
// are compiled in (the sanitizer build), drawing such a page stops at once.
TEST_F(BrowserWindowTest, AHighlightOffThePageIsCaughtByAnAssert) {
#ifdef NDEBUG
  GTEST_SKIP() << "this build leaves the asserts out";
#else
  DefinePartsView(4, 26);
  AddPartsFile(9);
  ASSERT_EQ(OpenView(), 0);
  DrawBrowserWindow();
  ThePage.highlightLine = 4;
  // The statement runs in a child process, so the abort does not end the test run; the pattern
  // must appear in the assert's output, which quotes the failed condition.
  EXPECT_DEATH(DrawPage(), "highlightLine");
#endif
}

class MonochromeBrowserWindowTest : public BrowserFixture {
 protected:
  // The adapter has to be passed to the constructor, because pc_ is built with it before SetUp()
  // prepares the display.
  MonochromeBrowserWindowTest() : BrowserFixture(Adapter::kMonochrome) {}
};

TEST_F(MonochromeBrowserWindowTest, UsesGreyOnBlackAndReverseVideo) {
  DefinePartsView(2, 26);
  AddPartsFile(3);
  ASSERT_EQ(OpenView(), 0);
  DrawBrowserWindow();
  DrawPage();
  DrawEndMarkers();
  // Checked with ASSERT because the attributes below mean nothing if the window went to the colour
  // screen.
  ASSERT_EQ(pc.video_segment(), kMonoVideoSegment);
  EXPECT_EQ(RowText(pc, 11, 28, 33), " Code ");
  EXPECT_EQ(RowAttributes(pc, 9, 36, 42), std::string(7, '\x07'));  // title
  EXPECT_EQ(RowAttributes(pc, 11, 26, 54), std::string(29, '\x07'));
  // Reverse video marks the bar, and as in colour the separators at 6, 19 and 25 keep the plain
  // attribute.
  std::string highlight(27, '\x70');
  for (int at : {6, 19, 25}) highlight[at] = '\x07';
  EXPECT_EQ(RowAttributes(pc, 13, 28, 54), highlight);
  EXPECT_EQ(RowAttributes(pc, 14, 28, 54), std::string(27, '\x07'));
  std::string menu(27, '\x07');
  // Three-letter entries with one space between them put a hot letter at every fourth index.
  // Without colour these letters are told apart by reverse video.
  for (int at : {0, 4, 8, 12, 16, 20, 24}) menu[at] = '\x70';
  EXPECT_EQ(RowAttributes(pc, 16, 27, 53), menu);
}

}  // namespace
}  // namespace vorlent
