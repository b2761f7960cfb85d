// The activation's reading of the description file: the error, the release and the display put
// back when the file is bad; the view chosen when it is good; the About and Help keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "browser/browser_page.h"
#include "popup/activation.h"
#include "popup/command_table.h"
#include "popup/tsr_host.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/description_dir.h"
#include "tests/support/fake_host.h"
#include "tests/support/vorlent_state.h"
#include "tests/support/window_test_pc.h"
#include "views/view_table.h"
#include "windows/info_windows.h"

namespace vorlent::testing {
namespace {

// Runs whole activations against a simulated PC, a fake host and a description file written for
// each case, then judges them by what they leave behind: photographs, unread keys, host calls, the
// screen and the browser's current view. Keys have to be queued before RunActivation, which
// returns only when the activation is over. ViewsFile takes the default view and the number of
// views; the file counts views from 1, currentView from 0. The browser and popup state is global,
// so consecutive activations within one test build on each other.
constexpr char kMessage[] = "Error reading description file.";

// Replaces the last occurrence, because rfind searches from the end. The text must contain `from`:
// otherwise `at` is npos and replace throws std::out_of_range.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.rfind(from);
  return text.replace(at, from.size(), to);
}

class DescriptionStep : public ::testing::Test {
 protected:
  void SetUp() override {
    pc_ = std::make_unique<WindowTestPc>();
    pc_->SetCursorShape(0x0106);
    pc_->SetCursor(0, 7, 9);
    host_ = std::make_unique<FakeHost>();
    BindHost(*host_);
    ResetVorlentState();
    ThePopup.residentId = 0x0042;
  }

  // Whether photograph `i` shows the description-file error in its window.
  bool ShowsError(int i) const {
    // The bound is checked first, so an index without a photograph answers false. Columns 22 to 52
    // are 31 cells, exactly the length of the message.
    return i < pc_->photo_count() && pc_->Text(i, 13, 22, 52) == kMessage;
  }

  DescriptionDir dir_;
  std::unique_ptr<WindowTestPc> pc_;
  std::unique_ptr<FakeHost> host_;
};

TEST_F(DescriptionStep, BadFileShowsTheErrorReleasesAndPutsTheDisplayBack) {
  struct Case {
    const char* name;
    std::string file;  // empty: no file at all
  } cases[] = {
      {"no file", ""},
      {"no values", "nothing quoted here\n"},
      {"window too narrow", Replaced(ViewsFile(1, 1), "\"40\"", "\"25\"")},
      {"ends early", Replaced(ViewsFile(1, 2), "\"0\"\n", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once for the test; running it again gives each case a
    // new PC, a new host and reset state. The description directory is not renewed, so each case
    // must write or remove the file itself.
    SetUp();
    if (c.file.empty()) {
      dir_.Remove();
    } else {
      dir_.Write(c.file);
    }
    std::string before = ScreenSnapshot(*pc_);
    pc_->PushKeys({keys::kEnter, keys::kEsc, 'x'});  // Enter is ignored by the error window

    RunActivation();

    // Two keys are taken, Enter and Esc, and each wait leaves one photograph. The 'x' stays
    // queued, which is how the pending count below shows that nothing read on after the window
    // closed.
    ASSERT_EQ(pc_->photo_count(), 2);
    EXPECT_TRUE(ShowsError(0));
    EXPECT_EQ(pc_->keys_pending(), 1) << "no command loop after the error";
    EXPECT_EQ(host_->Operations(), std::vector<std::string>{"Release"});
    EXPECT_EQ(host_->last_release_id, 0x0042);
    EXPECT_EQ(ScreenSnapshot(*pc_), before);
    EXPECT_EQ(pc_->cursor_shape(), 0x0106);
    // The position is one word with the row in the high byte: row 7, column 9 gives 0709h, as set
    // in SetUp.
    EXPECT_EQ(pc_->cursor_position(0), (7 << 8) | 9);
    EXPECT_EQ(pc_->typematic_delay(), 1);
    EXPECT_EQ(pc_->typematic_rate(), 10);
    EXPECT_EQ(pc_->open_text_files(), 0);
    // -1 means that no view has been chosen; a bad file must not pick one.
    EXPECT_EQ(TheBrowser.currentView, -1);
  }
}

TEST_F(DescriptionStep, HundredBadActivationsThenTheMendedFileLoads) {
  // A default view of 0 makes this file bad, since its views count from 1.
  dir_.Write(ViewsFile(0, 1));
  for (int i = 0; i < 100; ++i) {
    pc_->PushKey(keys::kEsc);
    RunActivation();
    // The same PC serves all the activations, so photograph i belongs to activation i, and one Esc
    // must close one error window.
    ASSERT_EQ(pc_->photo_count(), i + 1);
    ASSERT_TRUE(ShowsError(i)) << "activation " << i;
    ASSERT_EQ(host_->release_count, i + 1);
    ASSERT_EQ(pc_->open_text_files(), 0);
  }
  dir_.Write(ViewsFile(1, 2));
  pc_->PushKeys({keys::kEsc, keys::kEsc, keys::kEsc});
  RunActivation();
  // Photographs 0 to 99 came from the bad activations, so 100 is the first that the good one can
  // add.
  EXPECT_FALSE(ShowsError(100));
  // Still 100: a good file does not release the resident program.
  EXPECT_EQ(host_->release_count, 100);
  EXPECT_EQ(TheViewTable.viewCount, 2);
  EXPECT_EQ(TheBrowser.currentView, 0);
  EXPECT_EQ(pc_->open_text_files(), 0);
}

TEST_F(DescriptionStep, CurrentViewIsKeptAndFallsBackWhenTheFileShrinks) {
  struct Step {
    const char* name;
    int default_view, views;
    int current_before;  // as view switching might have left it; -2: leave it as it is
    int current_after;
  } steps[] = {
      {"first activation: the default view", 2, 3, -2, 1},
      {"a later activation keeps the current view", 1, 3, 2, 2},
      {"the file lost that view: back to the default", 1, 2, -2, 0},
      {"a default view beyond the count is taken as it stands", 3, 2, -1, 2},
      {"kept while the file still holds it", 1, 3, 1, 1},
  };
  // The order of the steps matters, because a step marked -2 starts from the view the step before
  // left. The third, for example, starts from view 2 (zero-based), which a file of two views
  // lacks, so default view 1 applies and gives 0.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    dir_.Write(ViewsFile(s.default_view, s.views));
    // -2 is the marker for "leave it" because -1 is a real value, no view chosen.
    if (s.current_before != -2) TheBrowser.currentView = static_cast<int16_t>(s.current_before);
    pc_->PushKeys({keys::kEsc, keys::kEsc, keys::kEsc});
    RunActivation();
    EXPECT_EQ(TheBrowser.currentView, s.current_after);
    EXPECT_EQ(host_->release_count, 0);
  }
}

TEST_F(DescriptionStep, NeitherAGoodNorABadFileAllocates) {
  // A plain simulated PC: the photographing one keeps its pictures on the heap.
  auto pc = std::make_unique<SimulatedPc>();
  // Takes the place of the PC that SetUp made, so the activations below run on this one.
  BindPc(*pc);
  // The keys are queued and the files written outside the counting scopes, so that only
  // RunActivation's own allocations are counted.
  for (int i = 0; i < 8; ++i) pc->PushKey(keys::kEsc);
  dir_.Write(ViewsFile(1, 3));
  {
    AllocationScope scope;
    RunActivation();
    EXPECT_EQ(scope.count(), 0u) << "good file";
  }
  dir_.Write(ViewsFile(1, 0));
  {
    AllocationScope scope;
    RunActivation();
    // The second bad activation starts from the state the first one left, so cleanup that
    // allocates only on a repeat would show too.
    RunActivation();
    EXPECT_EQ(scope.count(), 0u) << "bad file";
  }
  EXPECT_EQ(host_->release_count, 2);
  EXPECT_FALSE(pc->starved());
}

TEST(CommandTable, AAndHOpenTheAboutAndHelpWindows) {
  EXPECT_EQ(FindCommand('A'), &ShowAbout);
  EXPECT_EQ(FindCommand('H'), &ShowHelp);
}

}  // namespace
}  // namespace vorlent::testing
