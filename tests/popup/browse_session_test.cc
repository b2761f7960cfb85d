// Whole activations that browse: a scripted session over a file of 1,000 records, end to end
// and back by lines, pages and file ends, sideways, searching, switching views and pasting,
// with the page checked against key order after every command; and the activation ending when
// a view switch leaves no view open.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/browser_page.h"
#include "browser/browser_window.h"
#include "popup/activation.h"
#include "popup/tsr_host.h"
#include "recmgr/record_manager_call.h"
#include "recmgr/record_operations.h"
#include "screen/video.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/description_dir.h"
#include "tests/support/fake_host.h"
#include "tests/support/screen_rows.h"
#include "tests/support/stepping_pc.h"
#include "tests/support/test_record_manager.h"
#include "tests/support/vorlent_state.h"

namespace vorlent::testing {
namespace {

constexpr int kRecords = 1000;
constexpr int kOtherRecords = 50;

// Record i has the key "%05d" of i * 10, at offset 1 of a 16-byte record.
std::string Key(int i) {
  char key[16];
  std::snprintf(key, sizeof key, "%05d", i * 10);
  return key;
}

std::vector<TestRecordManager::Record> Numbered(int count) {
  std::vector<TestRecordManager::Record> records;
  for (int i = 0; i < count; ++i) {
    std::string data = Key(i);
    data.resize(16, '\0');
    records.push_back({Key(i), data});
  }
  return records;
}

// View 1: the key and a 40-wide column over the same bytes, 10 rows of width 30, so the line
// is 47 characters long. View 2: the key alone, 5 rows of width 40.
std::string Description() {
  return Quoted({"1",  "2",  "Numbers", "NUMBERS.BTR", "16",         "0",  "0", "1",
                 "30", "10", "2",       "Key",         "1",          "5",  "0", "Wide",
                 "1",  "40", "0",       "Others",      "OTHERS.BTR", "16", "0", "0",
                 "1",  "40", "5",       "1",           "Key",        "1",  "5", "0"});
}

// What the browser should show: the view, the record on the top line, the bar, the offset.
struct Expected {
  int view = 0;
  int top = 0;
  int bar = 0;
  int offset = 0;
};

struct ViewModel {
  int rows, width, records, line_length;
};
constexpr ViewModel kViews[] = {{10, 30, kRecords, 47}, {5, 40, kOtherRecords, 6}};

// The page a user expects after each command, worked out from key order alone.
class Model {
 public:
  Expected now;

  const ViewModel& view() const { return kViews[now.view]; }
  int LastTop() const { return view().records - view().rows; }

  void Down() {
    if (now.bar < view().rows - 1) {
      ++now.bar;
    } else if (now.top < LastTop()) {
      ++now.top;
    }
  }
  void Up() {
    if (now.bar > 0) {
      --now.bar;
    } else if (now.top > 0) {
      --now.top;
    }
  }
  void PageDown() { now.top = std::min(now.top + view().rows, LastTop()); }
  void PageUp() { now.top = std::max(now.top - view().rows, 0); }
  void FirstPage() { now.top = 0, now.bar = 0; }
  void LastPage() { now.top = LastTop(), now.bar = view().rows - 1; }
  // Offsets within 0 .. line length - 2 - width.
  void Sideways(int delta) {
    int rightmost = view().line_length - 2 - view().width;
    if (rightmost <= 0) return;
    now.offset = std::max(0, std::min(now.offset + delta, rightmost));
  }
  // The first record whose key is at least `text`; above every key, the last record.
  void Search(const std::string& text) {
    int found = view().records - 1;
    for (int i = 0; i < view().records; ++i) {
      if (Key(i) >= text) {
        found = i;
        break;
      }
    }
    now.top = std::min(found, LastTop());
    now.bar = found - now.top;
  }
  void Switch(int view) { now = Expected{view, 0, 0, 0}; }
};

class BrowseSession : public ::testing::Test {
 protected:
  void SetUp() override {
    pc_ = std::make_unique<SteppingPc>();
    FillScreenWithPattern(*pc_);
    pc_->SetCursorShape(0x0106);
    BindPc(*pc_);
    ResetVorlentState();
    host_ = std::make_unique<FakeHost>();
    BindHost(*host_);
    ThePopup.residentId = 0x0042;
    dir_.Write(Description());
    rm_ = std::make_unique<TestRecordManager>(*pc_);
    rm_->AddFile("NUMBERS.BTR", Numbered(kRecords));
    rm_->AddFile("OTHERS.BTR", Numbered(kOtherRecords));
    rm_->InstallSingleUser();
  }
  void TearDown() override { rm_.reset(); }

  // Adds a command of `keys` to the script; `update` brings the model along.
  void Command(std::vector<int> keys, const std::function<void(Model&)>& update) {
    script_.insert(script_.end(), keys.begin(), keys.end());
    update(model_);
    boundaries_.push_back(static_cast<int>(script_.size()));
    expected_.push_back(model_.now);
  }
  void Repeat(int times, int key, void (Model::*update)()) {
    for (int i = 0; i < times; ++i) Command({key}, [&](Model& m) { (m.*update)(); });
  }
  void Search(const std::string& text) {
    std::vector<int> keys = {'S'};
    keys.insert(keys.end(), text.begin(), text.end());
    keys.push_back(keys::kEnter);
    Command(keys, [&](Model& m) { m.Search(text); });
  }

  // 0 when the page, the bar and the screen agree with `e`; otherwise a code naming the first
  // difference. Reads only fixed storage, so that checking allocates nothing.
  int Check(const Expected& e) const {
    const ViewModel& v = kViews[e.view];
    if (TheBrowser.currentView != e.view) return 1;
    if (ThePage.highlightLine != e.bar) return 2;
    if (ThePage.columnOffset != e.offset) return 3;
    const BrowserState& w = TheBrowser;
    for (int line = 0; line < v.rows; ++line) {
      int index = e.top + line;
      uint32_t position;
      std::memcpy(&position, ThePage.positions[line], 4);
      if (position != TestRecordManager::PositionOf(index)) return 10;
      char key[8];
      std::snprintf(key, sizeof key, "%05d", index * 10);
      if (std::strncmp(ThePage.lines[line], key, 5) != 0) return 11;
      int row = w.windowTop + 5 + line;
      for (int c = 0; c <= v.width; ++c) {
        ScreenCell cell = pc_->VideoCell(0, row, w.windowLeft + 3 + c);
        char shown = static_cast<char>(cell & 0xFF);
        if (shown != ThePage.lines[line][e.offset + c]) return 12;
        int attribute = cell >> 8;
        bool separator = static_cast<uint8_t>(shown) == 179;
        if (!separator && (attribute == 0xF0) != (line == e.bar)) return 13;
      }
    }
    int top_marker = CellChar(*pc_, w.windowTop + 3, w.windowLeft + 1);
    int bottom_marker = CellChar(*pc_, w.windowBottom - 3, w.windowLeft + 1);
    if (top_marker != (e.top == 0 ? 254 : 30)) return 20;
    if (bottom_marker != (e.top + v.rows == v.records ? 254 : 31)) return 21;
    if (pc_->cursor_shape() != 0xF0F0) return 30;  // hidden between commands
    return 0;
  }

  void Run() {
    pc_->Script(script_.data(), static_cast<int>(script_.size()));
    results_.assign(expected_.size(), -1);
    next_ = 0;
    cursor_while_searching_ = 0;
    pc_->on_wait = [this] {
      int given = pc_->keys_given();
      if (next_ < static_cast<int>(boundaries_.size()) && given == boundaries_[next_]) {
        results_[next_] = Check(expected_[next_]);
        ++next_;
      } else if (given > 0 && script_[given - 1] == 'S') {
        cursor_while_searching_ = pc_->cursor_shape();
      }
    };
    AllocationScope allocations;
    RunActivation();
    allocations_ = allocations.count();
  }

  DescriptionDir dir_;
  std::unique_ptr<SteppingPc> pc_;
  std::unique_ptr<FakeHost> host_;
  std::unique_ptr<TestRecordManager> rm_;
  Model model_;
  std::vector<int> script_;
  std::vector<int> boundaries_;
  std::vector<Expected> expected_;
  std::vector<int> results_;
  int next_ = 0;
  uint16_t cursor_while_searching_ = 0;
  uint64_t allocations_ = 0;
};

TEST_F(BrowseSession, WalksTheFileAndEveryPageShowsKeyOrder) {
  std::string before = ScreenSnapshot(*pc_);
  Command({keys::kEsc}, [](Model&) {});  // closes the About window of the first activation
  Repeat(kRecords + 3, keys::kDown, &Model::Down);
  Repeat(kRecords + 3, keys::kUp, &Model::Up);
  Repeat(kRecords / 10 + 2, keys::kPgDn, &Model::PageDown);
  Repeat(kRecords / 10 + 2, keys::kPgUp, &Model::PageUp);
  Command({keys::kCtrlEnd}, [](Model& m) { m.LastPage(); });
  Repeat(12, keys::kUp, &Model::Up);
  Command({keys::kPgUp}, [](Model& m) { m.PageUp(); });
  Command({keys::kEnd}, [](Model& m) { m.now.bar = 9; });
  Repeat(3, keys::kDown, &Model::Down);
  Command({keys::kCtrlHome}, [](Model& m) { m.FirstPage(); });
  Repeat(11, keys::kDown, &Model::Down);
  Command({keys::kHome}, [](Model& m) { m.now.bar = 0; });
  Command({keys::kPgDn}, [](Model& m) { m.PageDown(); });
  Repeat(2, keys::kUp, &Model::Up);
  // Sideways: the line of 47 characters in a window of 30 scrolls up to offset 15.
  Command({keys::kRight}, [](Model& m) { m.Sideways(1); });
  Command({'6'}, [](Model& m) { m.Sideways(10); });
  Command({'6'}, [](Model& m) { m.Sideways(10); });
  Command({keys::kRight}, [](Model& m) { m.Sideways(1); });
  Command({'4'}, [](Model& m) { m.Sideways(-10); });
  Command({keys::kLeft}, [](Model& m) { m.Sideways(-1); });
  Command({keys::kCtrlRight}, [](Model& m) { m.Sideways(100); });
  Repeat(3, keys::kDown, &Model::Down);  // new lines come in at the same offset
  Command({keys::kCtrlLeft}, [](Model& m) { m.Sideways(-100); });
  Search("05005");
  Search("09965");  // near the end: the page is filled backwards
  Repeat(3, keys::kDown, &Model::Down);
  Repeat(12, keys::kUp, &Model::Up);
  Search("99999");
  Search("00000");
  Command({'s', keys::kEsc}, [](Model&) {});
  Command({'V', keys::kDown, keys::kEnter}, [](Model& m) { m.Switch(1); });
  Repeat(7, keys::kDown, &Model::Down);
  Command({keys::kCtrlEnd}, [](Model& m) { m.LastPage(); });
  Search("00200");
  Command({'v', keys::kUp, keys::kEnter}, [](Model& m) { m.Switch(0); });
  Repeat(3, keys::kDown, &Model::Down);
  script_.push_back('P');

  Run();

  ASSERT_EQ(next_, static_cast<int>(expected_.size())) << "the session ended early";
  for (size_t i = 0; i < results_.size(); ++i) {
    ASSERT_EQ(results_[i], 0) << "after command " << i << " (expected top " << expected_[i].top
                              << ", bar " << expected_[i].bar << ", view " << expected_[i].view
                              << ")";
  }
  EXPECT_EQ(cursor_while_searching_, 0x0607);
  EXPECT_EQ(host_->LastStuffed(), "00030\r\n");
  EXPECT_EQ(TheBrowser.currentView, 0);
  EXPECT_EQ(ScreenSnapshot(*pc_), before);
  EXPECT_EQ(pc_->cursor_shape(), 0x0106);
  EXPECT_EQ(rm_->open_files(), 0);
  EXPECT_EQ(allocations_, 0u);
}

TEST_F(BrowseSession, EndsWhenAViewSwitchLeavesNoViewOpen) {
  std::string before = ScreenSnapshot(*pc_);
  ThePopup.aboutPending = false;
  rm_->AnswerStatus(operations::kOpen, 12, 2, 1);  // the first Open succeeds, the next two fail
  bool errors_shown[2] = {};
  script_ = {'V', keys::kDown, keys::kEnter, keys::kEsc, keys::kEsc, keys::kDown, 'P'};
  pc_->Script(script_.data(), static_cast<int>(script_.size()));
  pc_->on_wait = [&] {
    int given = pc_->keys_given();
    if (given == 3 || given == 4) {
      bool shown = false;
      for (int row = 0; row < 25; ++row) {
        shown = shown || RowText(*pc_, row).find("Btrieve error code (12), during Open.") !=
                             std::string::npos;
      }
      errors_shown[given - 3] = shown;
    }
  };
  RunActivation();
  EXPECT_TRUE(errors_shown[0]);
  EXPECT_TRUE(errors_shown[1]);
  EXPECT_EQ(pc_->keys_given(), 5) << "no key read after the failed switch";
  EXPECT_EQ(host_->stuff_count, 0);
  EXPECT_EQ(ScreenSnapshot(*pc_), before);
  EXPECT_EQ(pc_->cursor_shape(), 0x0106);
  EXPECT_EQ(rm_->open_files(), 0);
}

}  // namespace
}  // namespace vorlent::testing
