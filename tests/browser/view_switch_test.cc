// V over the tests' record manager: the list of views, the chosen view opened at its first
// record, and the fall-back to the previous view.
#include "browser/view_switch.h"

#include <gtest/gtest.h>

#include "browser/navigation.h"
#include "tests/browser/browse_fixture.h"

namespace vorlent {
namespace {

using testing::kOpClose;
using testing::kOpLast;
using testing::kOpOpen;
using testing::Ops;
// Drives SwitchView through scripted keys and checks the view it leaves open, the page, the screen
// and the operations issued to the record manager. SetUp registers three views, opens the first
// and pages down, so each test starts at record 5 with an empty operation log. From there the
// tests either leave the list with Esc or choose a view, which closes the open file before opening
// another. When the chosen view fails, the previous one is reopened at its first record, and only
// if that fails too does SwitchView return 1.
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
    // Taken before the first window is drawn, so it holds the bare background that must reappear
    // wherever a window has gone.
    pattern_ = testing::ScreenSnapshot(*pc_);
    TheBrowser.currentView = 0;
    ASSERT_EQ(OpenView(), 0);
    DrawBrowserWindow();
    DrawPage();
    DrawEndMarkers();
    // Moves the page from record 0 to record 5; without this, a view started again would look the
    // same as one left alone.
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
        // Two bytes a cell, 80 cells a row: row 1, column 2 is at (80 + 2) * 2 = 164.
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
  // Columns 28 to 51 are 24 cells: border, 8 spaces, the 5 letters of the title, 9 spaces, border.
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
  // The window before had five rows and this one has three, so any remains of the taller one would
  // differ from the background.
  EXPECT_TRUE(OnlyTheWindowCoversTheScreen());
}

TEST_F(SwitchViewTest, ChoosingTheCurrentViewStartsItAgain) {
  // Enter with no arrow key first picks the current view, because the list opens on it.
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
    // Three keys are used up by the choice, so this wait is the error message's, which the fourth
    // key, Esc, ends.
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
  // The second Close is issued even though the Open before it failed.
  EXPECT_EQ(std::vector<int16_t>(issued.begin(), issued.begin() + 4),
            (std::vector<int16_t>{kOpClose, kOpOpen, kOpClose, kOpOpen}));
  EXPECT_EQ(rm_->open_files(), 1);
  EXPECT_EQ(Markers(), "#v");
  EXPECT_TRUE(OnlyTheWindowCoversTheScreen());
}

TEST_F(SwitchViewTest, AViewFailingAfterItsOpenIsClosedFirst) {
  // The file opens but its Get Last fails, so the fall-back starts with a file still open; without
  // the second Close, two files would be open at the end.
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
  // Both the chosen view's Open and the previous view's get status 12, and each message takes one
  // Esc.
  rm_->AnswerStatus(kOpOpen, 12, 2);
  pc_->Script({keys::kDown, keys::kEnter, keys::kEsc, keys::kEsc});
  EXPECT_EQ(SwitchView(), 1);
  // The previous view stays the current one even though no file is open.
  EXPECT_EQ(TheBrowser.currentView, 0);
  EXPECT_EQ(rm_->open_files(), 0);
}

}  // namespace
}  // namespace vorlent
