// The activation around the browser: the view opened and drawn, the About window once at the
// first activation whose view opens, the file closed on every way out, and Paste typing the
// highlighted line's paste value.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "browser/browser_page.h"
#include "popup/activation.h"
#include "popup/tsr_host.h"
#include "recmgr/record_manager_call.h"
#include "recmgr/record_operations.h"
#include "screen/video.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/description_dir.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_record_manager.h"
#include "tests/support/vorlent_state.h"
#include "tests/support/window_test_pc.h"

namespace vorlent::testing {
namespace {

namespace ops = operations;

std::string Customer(const std::string& name) {
  std::string data(128, '\0');
  return data.replace(0, name.size(), name);
}

// The one-view file with its name field changed: `length` characters of type `type`.
std::string CustomersFile(const std::string& length = "30", const std::string& type = "0") {
  std::vector<std::string> values = OneViewValues();
  values[13] = length;
  values[14] = type;
  return Quoted(values);
}

// Two views of the customers: the first pastes the name, the second (same file) pastes nothing.
std::string PastingThenNotPastingFile() {
  std::vector<std::string> one = OneViewValues();
  std::vector<std::string> values = {"1", "2"};
  values.insert(values.end(), one.begin() + 2, one.end());
  one[2] = "Unpasted";
  one[7] = "0";
  values.insert(values.end(), one.begin() + 2, one.end());
  return Quoted(values);
}

class BrowseStep : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_.reset();  // before the PC it is loaded on
    pc_ = std::make_unique<WindowTestPc>();
    manager_ = std::make_unique<TestRecordManager>(*pc_);
    manager_->InstallSingleUser();
    ResetVorlentState();
    host_ = std::make_unique<FakeHost>();
    BindHost(*host_);
    ThePopup.residentId = 0x0042;
    dir_.Write(CustomersFile());
  }

  void AddCustomers() {
    manager_->AddFile(
        "CUST.BTR",
        {{"Brown", Customer("Brown")}, {"Adams", Customer("Adams")}, {"Clark", Customer("Clark")}});
  }

  // The browser of the customers view: 40 wide, 10 rows, so rows 4 to 21 from column 18.
  std::string MenuRow(int photo) const { return pc_->Text(photo, 20, 23, 55); }
  std::string FirstLine(int photo) const { return pc_->Text(photo, 9, 21, 25); }

  DescriptionDir dir_;
  std::unique_ptr<WindowTestPc> pc_;
  std::unique_ptr<TestRecordManager> manager_;
  std::unique_ptr<FakeHost> host_;
};

TEST_F(BrowseStep, FirstActivationDrawsTheBrowserAndShowsAboutOverItOnce) {
  AddCustomers();
  const std::string before = ScreenSnapshot(*pc_);
  pc_->PushKeys({27, 27});  // About, then the browser
  RunActivation();
  ASSERT_EQ(pc_->photo_count(), 2);
  EXPECT_NE(pc_->Photo(0), pc_->Photo(1)) << "About stands over the browser";
  EXPECT_EQ(MenuRow(1), "Viw  Sch  Pst  Unl  Abt  Hlp  Ext");
  EXPECT_EQ(FirstLine(1), "Adams");
  EXPECT_FALSE(ThePopup.aboutPending);
  EXPECT_EQ(ScreenSnapshot(*pc_), before);

  pc_->PushKey(27);
  RunActivation();
  ASSERT_EQ(pc_->photo_count(), 3);
  EXPECT_EQ(pc_->Photo(2), pc_->Photo(1)) << "the browser, no About";
  EXPECT_EQ(pc_->keys_pending(), 0);
  EXPECT_EQ(manager_->CountOf(ops::kOpen), 2);
  EXPECT_EQ(manager_->CountOf(ops::kClose), 2);
  EXPECT_EQ(manager_->open_files(), 0);
}

TEST_F(BrowseStep, ViewThatDoesNotOpenEndsTheActivationAndIsClosedAnyway) {
  struct Case {
    const char* name;
    bool file;  // CUST.BTR known to the record manager
    int16_t failing;
    int16_t status;
  } cases[] = {
      {"no such file", false, ops::kOpen, 0},
      {"open, but Get Last fails", true, ops::kGetLast, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.file) AddCustomers();
    if (c.status != 0) manager_->AnswerStatus(c.failing, c.status);
    const std::string before = ScreenSnapshot(*pc_);
    pc_->PushKeys({27, 'E'});  // the error window takes Esc; no command loop reads E
    RunActivation();
    EXPECT_EQ(pc_->keys_pending(), 1);
    EXPECT_EQ(manager_->Operations().back(), ops::kClose);
    EXPECT_EQ(manager_->open_files(), 0);
    EXPECT_TRUE(ThePopup.aboutPending) << "still to be shown at the first activation that opens";
    EXPECT_EQ(ScreenSnapshot(*pc_), before);
    EXPECT_EQ(host_->stuff_count, 0);
  }
}

TEST_F(BrowseStep, PasteTypesTheHighlightedLinesValue) {
  struct Case {
    const char* name;
    std::string file;
    std::string record;
    std::vector<int> keys;
    std::string typed;  // "": nothing typed
  } cases[] = {
      {"the name field", CustomersFile(), "Adams", {27, 'P'}, "Adams\r\n"},
      {"Enter pastes too", CustomersFile(), "Adams", {27, 13}, "Adams\r\n"},
      {"a paste field that is not text", CustomersFile("30", "1"), "Adams", {27, 'p'}, "\r\n"},
      {"the longest value that fits",
       CustomersFile("100"),
       std::string(76, 'v'),
       {27, 'P'},
       std::string(76, 'v') + "\r\n"},
      {"a longer value is refused", CustomersFile("100"), std::string(77, 'w'), {27, 'P', 27}, ""},
      {"a value of 128 characters", CustomersFile("200"), std::string(128, 'x'), {27, 'P', 27}, ""},
      {"after a switch to a view without a paste field",
       PastingThenNotPastingFile(),
       "Adams",
       {27, 'V', keys::kDown, 13, 'P'},
       "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    dir_.Write(c.file);
    manager_->AddFile("CUST.BTR", {{"k", Customer(c.record)}});
    for (int key : c.keys) pc_->PushKey(key);
    RunActivation();
    EXPECT_EQ(pc_->keys_pending(), 0);
    if (c.typed.empty()) {
      EXPECT_EQ(host_->stuff_count, 0);
    } else {
      ASSERT_EQ(host_->stuff_count, 1);
      EXPECT_EQ(host_->LastStuffed(), c.typed);
      EXPECT_EQ(host_->last_stuff_flags, 0xFF02);
      EXPECT_EQ(host_->last_stuff_id, 0x0042);
    }
    EXPECT_EQ(manager_->open_files(), 0);
  }
}

TEST_F(BrowseStep, PasteFollowsTheHighlightBar) {
  AddCustomers();
  pc_->PushKeys({27, keys::kDown, 'P'});  // About, then one line down: Brown
  RunActivation();
  EXPECT_EQ(host_->LastStuffed(), "Brown\r\n");
  // The bottom line of ten rows over three records is an end-of-file line.
  pc_->PushKeys({keys::kEnd, 'P'});
  RunActivation();
  EXPECT_EQ(host_->LastStuffed(), "\r\n");
  EXPECT_EQ(host_->stuff_count, 2);
  EXPECT_EQ(pc_->keys_pending(), 0);
}

TEST_F(BrowseStep, OpeningPastingAndLeavingAllocatesNothing) {
  // A plain simulated PC: the photographing one keeps its pictures on the heap.
  manager_.reset();
  auto pc = std::make_unique<SimulatedPc>();
  BindPc(*pc);
  TestRecordManager manager(*pc);
  manager.AddFile("CUST.BTR", {{"Brown", Customer("Brown")}, {"Adams", Customer("Adams")}});
  manager.InstallSingleUser();
  pc->PushKeys({27, 'P', 'P'});
  {
    AllocationScope scope;
    RunActivation();  // About, then paste
    RunActivation();  // paste
    EXPECT_EQ(scope.count(), 0u);
  }
  EXPECT_EQ(host_->stuff_count, 2);
  EXPECT_EQ(host_->LastStuffed(), "Adams\r\n");
  EXPECT_EQ(manager.CountOf(ops::kClose), 2);
  EXPECT_FALSE(pc->starved());
}

}  // namespace
}  // namespace vorlent::testing
