// S and V over the tests' record manager: the search window and its edit, the page refilled
// around the record found, the key buffer, and switching views with the fall-back to the
// previous view.
#include "browser/search.h"

#include <gtest/gtest.h>

#include "browser/navigation.h"
#include "tests/browser/browse_fixture.h"

namespace vorlent {
namespace {

using testing::Brought;
using testing::kOpClose;
using testing::kOpDirect;
using testing::kOpGreaterOrEqual;
using testing::kOpLast;
using testing::kOpNext;
using testing::kOpOpen;
using testing::kOpPosition;
using testing::Ops;
using testing::operator+;

class SearchTest : public testing::BrowseFixture {
 protected:
  // Runs SearchByKey with `text` typed at the prompt and ended by `end`, then `after`.
  int16_t Search(const std::string& text, int end = keys::kEnter,
                 std::initializer_list<int> after = {}) {
    std::vector<int> script(text.begin(), text.end());
    script.push_back(end);
    script.insert(script.end(), after);
    pc_->Script(script.data(), static_cast<int>(script.size()));
    return SearchByKey();
  }
  LastDirection Direction() const { return TheRecordAccess.lastDirection; }
};

TEST_F(SearchTest, EscChangesNothing) {
  Open(20);
  PageDown();
  HideCursor();
  uint16_t hidden = pc_->cursor_shape();
  std::string before = testing::ScreenSnapshot(*pc_);
  rm_->ClearLog();
  std::string prompt;
  uint16_t shape_while_editing = 0, cursor_while_editing = 0;
  pc_->on_wait = [&] {
    if (pc_->keys_given() != 2) return;
    prompt = testing::RowText(*pc_, 12, 11, 30);
    shape_while_editing = pc_->cursor_shape();
    cursor_while_editing = pc_->cursor_position(0);
  };
  EXPECT_EQ(Search("ab", keys::kEsc), 0);
  EXPECT_EQ(prompt, "\xba Search string ab  ");
  EXPECT_EQ(shape_while_editing, 0x0607);
  EXPECT_EQ(cursor_while_editing, (12 << 8) | 29);
  EXPECT_EQ(pc_->cursor_shape(), hidden);
  EXPECT_EQ(testing::ScreenSnapshot(*pc_), before);
  EXPECT_EQ(Issued(), Ops({}));
  EXPECT_EQ(Page(), Records(5));
}

TEST_F(SearchTest, AFoundRecordFollowedByAFullPageIsOnTheTopLine) {
  Open(20);
  HighlightBottom();
  rm_->ClearLog();
  EXPECT_EQ(Search("00045"), 0);  // no such key: the next one, record 5
  EXPECT_EQ(Page(), Records(5));
  EXPECT_EQ(ThePage.highlightLine, 0);
  EXPECT_EQ(BarOnScreen(), 0);
  EXPECT_EQ(Direction(), LastDirection::kForward);
  EXPECT_EQ(Issued(), Brought(kOpGreaterOrEqual, 1) + Brought(kOpNext, 4));
  EXPECT_EQ(Markers(), "^v");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(TheRecordAccess.keyBuffer)), "00050");
}

TEST_F(SearchTest, NearTheEndThePageIsFilledBackwards) {
  struct Case {
    const char* text;
    int rows, records;
    int first, bar;
  } cases[] = {
      {"99999", 5, 20, 15, 4},   // above every key: Get Last, the last record highlighted
      {"00265", 10, 30, 20, 7},  // third from the end
      {"00180", 5, 20, 15, 3},   // second from the end
      {"00150", 5, 20, 15, 0},   // exactly R - 1 records follow
      {"00010", 5, 3, 0, 1},     // the file is shorter than the page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    testing::ViewShape shape;
    shape.rows = c.rows;
    Open(c.records, shape);
    EXPECT_EQ(Search(c.text), 0);
    EXPECT_EQ(Page(), Records(c.first));
    EXPECT_EQ(ThePage.highlightLine, c.bar);
    EXPECT_EQ(BarOnScreen(), c.bar);
    // The record manager stands where the page model says.
    bool filled_backwards = c.first + c.rows > c.records || c.bar > 0;
    EXPECT_EQ(Direction(), filled_backwards ? LastDirection::kBackward : LastDirection::kForward);
    LineUp();  // from the top line or within the page: the page model must hold
    if (c.bar == 0 && c.first > 0) {
      EXPECT_EQ(Page(), Records(c.first - 1));
    }
  }
}

TEST_F(SearchTest, AboveEveryKeyGetLastFollows) {
  Open(20);
  rm_->ClearLog();
  EXPECT_EQ(Search("99999"), 0);
  std::vector<int16_t> issued = Issued();
  ASSERT_GE(issued.size(), 2u);
  EXPECT_EQ(issued[0], kOpGreaterOrEqual);
  EXPECT_EQ(issued[1], kOpLast);
  EXPECT_EQ(Markers(), "^#");
}

TEST_F(SearchTest, AnotherKeyTypeSearchesFromTheKeyBufferAsLeft) {
  testing::ViewShape shape;
  shape.key_type = 1;
  Open(20, shape);
  std::strcpy(reinterpret_cast<char*>(TheRecordAccess.keyBuffer), "00100");
  EXPECT_EQ(Search("00030"), 0);
  EXPECT_EQ(Page(), Records(10));
  EXPECT_EQ(ThePage.highlightLine, 0);
}

TEST_F(SearchTest, AFailedSearchLeavesPageAndScreen) {
  Open(20);
  PageDown();
  std::string before = testing::ScreenSnapshot(*pc_);
  std::memcpy(TheRecordAccess.keyBuffer, "ABCDEFGH", 9);
  rm_->ClearLog();
  rm_->AnswerStatus(kOpGreaterOrEqual, 5);
  bool error_shown = false;
  pc_->on_wait = [&] {
    if (pc_->keys_given() == 3)
      error_shown = ScreenShows("Btrieve error code (5), during Get Greater or Equal.");
  };
  EXPECT_EQ(Search("00", keys::kEnter, {keys::kEsc}), 1);
  EXPECT_TRUE(error_shown);
  // The typed text and its NUL replaced the start of the key buffer; the rest stayed.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(TheRecordAccess.keyBuffer), 8),
            std::string("00\0DEFGH", 8));
  EXPECT_EQ(Issued(), Ops({{kOpGreaterOrEqual, 1}}));
  EXPECT_EQ(Page(), Records(5));
  EXPECT_EQ(testing::ScreenSnapshot(*pc_), before);
}

TEST_F(SearchTest, AFailingGetNextStopsTheRefillWithoutDrawing) {
  Open(20);
  PageDown();
  std::string before = testing::ScreenSnapshot(*pc_);
  rm_->ClearLog();
  rm_->AnswerStatus(kOpNext, 5, 1, 1);  // the second Get Next of the refill
  EXPECT_EQ(Search("00100", keys::kEnter, {keys::kEsc}), 0);
  EXPECT_EQ(Issued(), Brought(kOpGreaterOrEqual, 1) + Brought(kOpNext, 1) + Ops({{kOpNext, 1}}));
  // Lines built before the failure stay in the page; the screen still shows the old one.
  EXPECT_EQ(Page(), "10 11 7 8 9");
  EXPECT_EQ(testing::ScreenSnapshot(*pc_), before);
}

class SwitchViewTest : public testing::BrowseFixture {
 protected:
  // Views: 0 "Numbers" (20 records, 5 rows), 1 "Others" (8 records, 3 rows), 2 "Missing"
  // (no data file).
  void SetUp() override {
    Prepare(20);
    rm_->AddFile("OTHERS.BTR", testing::NumberedRecords(8));
    AddView({});
    testing::ViewShape others;
    others.rows = 3;
    others.file = "OTHERS.BTR";
    others.name = "Others";
    AddView(others);
    testing::ViewShape missing;
    missing.file = "MISSING.BTR";
    missing.name = "Missing";
    AddView(missing);
    pattern_ = testing::ScreenSnapshot(*pc_);
    TheBrowser.currentView = 0;
    ASSERT_EQ(OpenView(), 0);
    DrawBrowserWindow();
    DrawPage();
    DrawEndMarkers();
    PageDown();
    rm_->ClearLog();
  }

  // Outside the browser window the screen shows what was there before the first window.
  bool OnlyTheWindowCoversTheScreen() const {
    std::string now = testing::ScreenSnapshot(*pc_);
    const BrowserState& w = TheBrowser;
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 80; ++col) {
        // The window and its shadow, a column and a row beyond.
        bool covered = row >= w.windowTop && row <= w.windowBottom + 1 && col >= w.windowLeft &&
                       col <= w.windowRight + 2;
        size_t at = static_cast<size_t>((row * 80 + col) * 2);
        if (!covered && now.compare(at, 2, pattern_, at, 2) != 0) return false;
      }
    }
    return true;
  }

  std::string pattern_;
};

TEST_F(SwitchViewTest, EscInTheListChangesNothing) {
  std::string before = testing::ScreenSnapshot(*pc_);
  pc_->Script({keys::kDown, keys::kEsc});
  EXPECT_EQ(SwitchView(), 0);
  EXPECT_EQ(Issued(), Ops({}));
  EXPECT_EQ(TheBrowser.currentView, 0);
  EXPECT_EQ(Page(), Records(5));
  EXPECT_EQ(testing::ScreenSnapshot(*pc_), before);
}

TEST_F(SwitchViewTest, TheListOffersTheViewNames) {
  std::string list;
  pc_->Script({keys::kEsc});
  pc_->on_wait = [&] {
    list = testing::RowText(*pc_, 10, 28, 51) + testing::RowText(*pc_, 12, 31, 37) +
           testing::RowText(*pc_, 13, 31, 36) + testing::RowText(*pc_, 14, 31, 37);
  };
  SwitchView();
  EXPECT_EQ(list, "\xba" + std::string(8, ' ') + "Views" + std::string(9, ' ') + "\xba" +
                      "Numbers" + "Others" + "Missing");
}

TEST_F(SwitchViewTest, TheChosenViewStartsAtItsFirstRecord) {
  pc_->Script({keys::kDown, keys::kEnter});
  EXPECT_EQ(SwitchView(), 0);
  EXPECT_EQ(TheBrowser.currentView, 1);
  EXPECT_EQ(rm_->last_open_path(), "/data/OTHERS.BTR");
  EXPECT_EQ(Page(), "0 1 2");
  EXPECT_EQ(ThePage.highlightLine, 0);
  EXPECT_EQ(ThePage.columnOffset, 0);
  std::vector<int16_t> issued = Issued();
  ASSERT_GE(issued.size(), 2u);
  EXPECT_EQ(issued[0], kOpClose);
  EXPECT_EQ(issued[1], kOpOpen);
  EXPECT_EQ(rm_->open_files(), 1);
  EXPECT_EQ(TheBrowser.windowTop, 7);  // a window of three rows
  EXPECT_EQ(BarOnScreen(), 0);
  EXPECT_EQ(Markers(), "#v");
  EXPECT_TRUE(OnlyTheWindowCoversTheScreen());
}

TEST_F(SwitchViewTest, ChoosingTheCurrentViewStartsItAgain) {
  pc_->Script({keys::kEnter});
  EXPECT_EQ(SwitchView(), 0);
  EXPECT_EQ(TheBrowser.currentView, 0);
  EXPECT_EQ(Page(), Records(0));
  EXPECT_EQ(rm_->open_files(), 1);
}

TEST_F(SwitchViewTest, AMissingDataFileFallsBackToThePreviousView) {
  bool error_shown = false;
  pc_->Script({keys::kDown, keys::kDown, keys::kEnter, keys::kEsc});
  pc_->on_wait = [&] {
    if (pc_->keys_given() == 3) error_shown = ScreenShows("Btrieve error code (12), during Open.");
  };
  EXPECT_EQ(SwitchView(), 0);
  EXPECT_TRUE(error_shown);
  EXPECT_EQ(TheBrowser.currentView, 0);
  EXPECT_EQ(Page(), Records(0));  // from its first record
  EXPECT_EQ(ThePage.highlightLine, 0);
  EXPECT_EQ(rm_->last_open_path(), "/data/NUMBERS.BTR");
  std::vector<int16_t> issued = Issued();
  ASSERT_GE(issued.size(), 4u);
  EXPECT_EQ(std::vector<int16_t>(issued.begin(), issued.begin() + 4),
            (std::vector<int16_t>{kOpClose, kOpOpen, kOpClose, kOpOpen}));
  EXPECT_EQ(rm_->open_files(), 1);
  EXPECT_EQ(Markers(), "#v");
  EXPECT_TRUE(OnlyTheWindowCoversTheScreen());
}

TEST_F(SwitchViewTest, AViewFailingAfterItsOpenIsClosedFirst) {
  rm_->AnswerStatus(kOpLast, 5);
  pc_->Script({keys::kDown, keys::kEnter, keys::kEsc});
  EXPECT_EQ(SwitchView(), 0);
  EXPECT_EQ(TheBrowser.currentView, 0);
  std::vector<int16_t> issued = Issued();
  ASSERT_GE(issued.size(), 5u);
  EXPECT_EQ(std::vector<int16_t>(issued.begin(), issued.begin() + 5),
            (std::vector<int16_t>{kOpClose, kOpOpen, kOpLast, kOpClose, kOpOpen}));
  EXPECT_EQ(rm_->open_files(), 1);
  EXPECT_EQ(Page(), Records(0));
}

TEST_F(SwitchViewTest, WhenNeitherViewOpensItSaysSo) {
  rm_->AnswerStatus(kOpOpen, 12, 2);
  pc_->Script({keys::kDown, keys::kEnter, keys::kEsc, keys::kEsc});
  EXPECT_EQ(SwitchView(), 1);
  EXPECT_EQ(TheBrowser.currentView, 0);
  EXPECT_EQ(rm_->open_files(), 0);
}

}  // namespace
}  // namespace vorlent
