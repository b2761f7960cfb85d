// The pick list: layout, scroll marks, highlight, every key, the replayed animation and the
// screen restored under the box and its shadow.
#include "screen/pick_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "screen/video.h"
#include "tests/support/screen_rows.h"
#include "tests/support/stepping_pc.h"
#include "tests/support/vorlent_state.h"

namespace vorlent {
namespace {

using testing::CellAttribute;
using testing::CellChar;
using testing::RowAttributes;
using testing::RowText;
using testing::SteppingPc;

constexpr int kUp = keys::kUp, kDown = keys::kDown, kHome = keys::kHome, kEnd = keys::kEnd,
              kPgUp = keys::kPgUp, kPgDn = keys::kPgDn, kCtrlHome = keys::kCtrlHome,
              kCtrlEnd = keys::kCtrlEnd, kEnter = keys::kEnter, kEsc = keys::kEsc;

const char* const kNames[] = {"e0", "e1", "e2",  "e3",  "e4",  "e5",  "e6", "e7",
                              "e8", "e9", "e10", "e11", "e12", "e13", "e14"};

class PickListTest : public ::testing::Test {
 protected:
  void Start(Adapter adapter = Adapter::kVga) {
    pc_ = std::make_unique<SteppingPc>(adapter);
    BindPc(*pc_);
    testing::ResetVorlentState();
    ReadVideoMode();
    SelectVideoMemory();
    PrepareScreen();
    testing::FillScreenWithPattern(*pc_);
  }

  // The visible entries, one item per entry row from `first_row`: the scroll mark (^ or v or
  // blank), the entry text, and * when its bar is highlighted.
  std::string Visible(int first_row, int rows) {
    std::string s;
    for (int r = first_row; r < first_row + rows; ++r) {
      if (!s.empty()) s += ",";
      int mark = CellChar(*pc_, r, 29);
      s += mark == 30 ? "^" : mark == 31 ? "v" : mark == ' ' ? " " : "?";
      std::string text = RowText(*pc_, r, 31, 50);
      s += text.substr(0, text.find_last_not_of(' ') + 1);
      if (CellAttribute(*pc_, r, 31) == highlight_) s += "*";
    }
    return s;
  }

  // Runs the list over `keys` (then Esc), recording the visible entries and the number of
  // animation pauses so far before every key.
  int16_t Run(int count, std::initializer_list<int> keys, int first_row, int rows) {
    states_.clear();
    pauses_.clear();
    pc_->Script(keys);
    pc_->on_wait = [&] {
      states_.push_back(Visible(first_row, rows));
      pauses_.push_back(pc_->pause_count());
    };
    return PickList(kNames, " Views ", static_cast<int16_t>(count - 1), 1, 20);
  }

  std::unique_ptr<SteppingPc> pc_;
  int highlight_ = 0xF0;
  std::vector<std::string> states_;
  std::vector<int> pauses_;
};

TEST_F(PickListTest, BoxIsCentredAndSizedByTheEntries) {
  struct Case {
    int count;
    int top_row, bottom_row;
  } cases[] = {{1, 10, 14}, {3, 9, 15}, {5, 8, 16}, {10, 8, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Start();
    int waits = 0;
    pc_->Script({});
    pc_->on_wait = [&] {
      ++waits;
      EXPECT_EQ(CellChar(*pc_, c.top_row, 28), 201);     // ╔
      EXPECT_EQ(CellChar(*pc_, c.bottom_row, 51), 188);  // ╝
      EXPECT_EQ(RowText(*pc_, c.top_row + 1, 29, 50),
                "       "
                " Views "
                "        ");
      EXPECT_EQ(RowAttributes(*pc_, c.top_row + 1, 36, 42), std::string(7, '\x1e'));
      EXPECT_EQ(RowText(*pc_, c.top_row + 2, 28, 51),
                "\xcc" + std::string(22, '\xcd') + "\xb9");  // ╠═…╣
      int entry_row = c.top_row + 3;
      EXPECT_EQ(RowText(*pc_, entry_row, 29, 50),
                " \xb3"
                "e0" +
                    std::string(18, ' '));
      EXPECT_EQ(RowAttributes(*pc_, entry_row, 29, 30), "\x1f\x1f");
      EXPECT_EQ(RowAttributes(*pc_, entry_row, 31, 50), std::string(20, '\xf0'));
      if (c.count > 1) {
        EXPECT_EQ(RowAttributes(*pc_, entry_row + 1, 29, 50), std::string(22, '\x1f'));
      }
    };
    PickList(kNames, " Views ", static_cast<int16_t>(c.count - 1), 1, 20);
    EXPECT_EQ(waits, 1);
  }
}

TEST_F(PickListTest, ThreeEntries) {
  Start();
  int16_t chosen = Run(
      3, {kPgUp, kPgDn, kEnd, kDown, kUp, kCtrlEnd, keys::kLeft, keys::kRight, 'x', kEnter}, 12, 3);
  EXPECT_EQ(chosen, 2);
  std::vector<std::string> expected = {
      " e0*, e1, e2",  // no scroll marks
      " e0*, e1, e2",  // PgUp: nothing
      " e0*, e1, e2",  // PgDn: nothing
      " e0, e1, e2*",  // End
      " e0, e1, e2*",  // Down from the last: nothing
      " e0, e1*, e2",  // Up
      " e0, e1, e2*",  // Ctrl+End
      " e0, e1, e2*",  // Left: nothing with one column
      " e0, e1, e2*",  // Right: nothing
      " e0, e1, e2*",  // any other key: nothing
  };
  EXPECT_EQ(states_, expected);
  // PgUp, PgDn, End, Down and Up drew without the animation; Ctrl+End replayed it.
  EXPECT_EQ(pauses_[5], pauses_[0]);
  EXPECT_GT(pauses_[6], pauses_[5]);
  EXPECT_EQ(pauses_[9], pauses_[6]);
}

TEST_F(PickListTest, TenEntriesScrollWithMarks) {
  Start();
  int16_t chosen = Run(10, {kDown, kDown, kDown, kDown, kDown, kCtrlEnd, kCtrlHome, kEnter}, 11, 5);
  EXPECT_EQ(chosen, 0);
  std::vector<std::string> expected = {
      " e0*, e1, e2, e3,ve4", " e0, e1*, e2, e3,ve4", " e0, e1, e2*, e3,ve4",
      " e0, e1, e2, e3*,ve4", " e0, e1, e2, e3,ve4*", "^e1, e2, e3, e4,ve5*",
      "^e5, e6, e7, e8, e9*", " e0*, e1, e2, e3,ve4",
  };
  EXPECT_EQ(states_, expected);
  EXPECT_EQ(pauses_[4], pauses_[1]);  // moves within the page do not animate
  EXPECT_GT(pauses_[5], pauses_[4]);  // a scroll replays the animation
  EXPECT_EQ(pc_->pause_length(pauses_[4]), 60);
}

TEST_F(PickListTest, EightEntriesPageUpAndDown) {
  struct Case {
    std::initializer_list<int> keys;
    std::string last;
  } cases[] = {
      // From top 0, selection 4: PgDn shows the last page with its first entry selected.
      {{kDown, kDown, kDown, kDown, kPgDn}, "^e3*, e4, e5, e6, e7"},
      // A second PgDn does nothing.
      {{kDown, kDown, kDown, kDown, kPgDn, kPgDn}, "^e3*, e4, e5, e6, e7"},
      // From top 3, selection 7: PgUp moves both back by five, top stopping at 0.
      {{kCtrlEnd, kPgUp}, " e0, e1, e2*, e3,ve4"},
      // From top 3, selection 4: PgUp goes to the first entry.
      {{kCtrlEnd, kUp, kUp, kUp, kPgUp}, " e0*, e1, e2, e3,ve4"},
  };
  for (const Case& c : cases) {
    Start();
    Run(8, c.keys, 11, 5);
    EXPECT_EQ(states_.back(), c.last);
  }
}

TEST_F(PickListTest, HomeAndEndStayWithinTheVisibleEntries) {
  Start();
  Run(10, {kEnd, kHome, kDown, kDown, kDown, kDown, kDown, kEnd, kHome, kCtrlHome}, 11, 5);
  EXPECT_EQ(states_[1], " e0, e1, e2, e3,ve4*");
  EXPECT_EQ(states_[2], " e0*, e1, e2, e3,ve4");
  EXPECT_EQ(states_[8], "^e1, e2, e3, e4,ve5*");  // End after the scroll to top 1
  EXPECT_EQ(states_[9], "^e1*, e2, e3, e4,ve5");  // Home: the first visible entry
  EXPECT_EQ(pauses_[9], pauses_[7]);
  EXPECT_EQ(states_[10], " e0*, e1, e2, e3,ve4");
}

TEST_F(PickListTest, ALastIndexOfFourteenOffersTenEntries) {
  Start();
  EXPECT_EQ(Run(15, {kCtrlEnd, kDown, kEnter}, 11, 5), 9);
  EXPECT_EQ(states_[1], "^e5, e6, e7, e8, e9*");
  EXPECT_EQ(states_[2], "^e5, e6, e7, e8, e9*");
}

TEST_F(PickListTest, EnterAndEscLeaveTheScreenAsItWas) {
  for (int key : {kEnter, kEsc}) {
    Start();
    std::string before = testing::ScreenSnapshot(*pc_);
    int16_t chosen = Run(10, {kDown, kDown, kDown, kDown, kDown, kDown, key}, 11, 5);
    EXPECT_EQ(chosen, key == kEnter ? 6 : -1);
    // The box spans columns 28 to 51 and rows 8 to 16; its shadow the column and row beyond.
    EXPECT_EQ(testing::ScreenSnapshot(*pc_), before);
  }
}

// Shapes too wide for the screen are narrowed so that the box and its shadow still fit: the
// shadow must not wrap onto the next row, and the cells under both must come back.
TEST_F(PickListTest, TooWideAListStillFitsWithItsShadow) {
  struct Case {
    int16_t columns, entry_width;
  } cases[] = {{1, 200}, {1, 76}, {3, 40}, {5, 14}, {9, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.columns << " x " << c.entry_width);
    Start();
    std::string before = testing::ScreenSnapshot(*pc_);
    int right = -1;
    pc_->Script({kEsc});
    pc_->on_wait = [&] {
      for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
          if (CellChar(*pc_, row, col) == 187) right = col;  // ╗
        }
      }
    };
    EXPECT_EQ(PickList(kNames, " Views ", 9, c.columns, c.entry_width), -1);
    EXPECT_GE(right, 0);
    EXPECT_LE(right, 78) << "room for the shadow column";
    EXPECT_EQ(testing::ScreenSnapshot(*pc_), before);
  }
}

TEST_F(PickListTest, MonochromeUsesReverseVideoForTheBar) {
  Start(Adapter::kMonochrome);
  std::string normal_row, bar, bar_marks, never_highlighted;
  pc_->Script({kDown});
  pc_->on_wait = [&] {
    normal_row = RowAttributes(*pc_, 12, 29, 50);
    never_highlighted = RowAttributes(*pc_, 14, 29, 50);
    bar = RowAttributes(*pc_, 13, 31, 50);
    bar_marks = RowAttributes(*pc_, 13, 29, 30);
  };
  PickList(kNames, " Views ", 2, 1, 20);
  EXPECT_EQ(normal_row, std::string(22, '\x07'));
  EXPECT_EQ(never_highlighted, std::string(22, '\x07'));
  EXPECT_EQ(bar, std::string(20, '\x70'));
  EXPECT_EQ(bar_marks, "\x07\x07");
}

TEST_F(PickListTest, SeveralColumnsGoRoundWithinARow) {
  Start();
  states_.clear();
  // Two columns of width 10: five entries on three rows of a box from column 27 to 52 and
  // row 9 to 15; each column takes its mark, its separator and ten cells of text.
  pc_->Script({keys::kRight, keys::kRight, keys::kLeft, kDown, kDown, keys::kRight, kEnter});
  std::vector<int> selections;
  pc_->on_wait = [&] {
    int sel = -1;
    for (int i = 0; i < 5; ++i) {
      if (CellAttribute(*pc_, 12 + i / 2, 30 + (i % 2) * 12) == 0xF0) sel = i;
    }
    selections.push_back(sel);
  };
  EXPECT_EQ(PickList(kNames, "Two", 4, 2, 10), 2);
  // Right, Right (round to the row's first), Left (round to its last), Down, Down (no row
  // below entry 3 in its column), Right (round to the first of the row).
  EXPECT_EQ(selections, (std::vector<int>{0, 1, 0, 1, 3, 3, 2}));
}

}  // namespace
}  // namespace vorlent
