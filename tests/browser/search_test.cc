// S over the tests' record manager: the search window and its edit, the page refilled around
// the record found, and the key buffer.
#include "browser/search.h"

#include <gtest/gtest.h>

#include "browser/navigation.h"
#include "tests/browser/browse_fixture.h"

namespace vorlent {
namespace {

using testing::Brought;
using testing::kOpGreaterOrEqual;
using testing::kOpLast;
using testing::kOpNext;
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

}  // namespace
}  // namespace vorlent
