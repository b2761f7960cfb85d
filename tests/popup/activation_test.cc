// One activation on the simulated PC: what it leaves behind for each way of leaving, what it
// hands to the host, and that it allocates nothing.
#include "popup/activation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "browser/browser_page.h"
#include "platform/pc/simulated_pc.h"
#include "popup/tsr_host.h"
#include "recmgr/record_manager_call.h"
#include "screen/video.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/description_dir.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_record_manager.h"
#include "tests/support/vorlent_state.h"

namespace vorlent {
namespace {

// A PC on which every key read scribbles over page 0 and moves its cursor, as the windows of an
// activation do, and which notes what the display looked like while a key was awaited.
class ScribblingPc : public SimulatedPc {
 public:
  explicit ScribblingPc(Adapter adapter) : SimulatedPc(adapter) {}

  int key_reads = 0;
  int pages_other_than_0 = 0;
  int visible_cursors = 0;
  int slow_repeats = 0;

  void Interrupt(uint8_t number, Registers& regs) override {
    if (number == 0x21 && regs.ah() == 0x08) {
      ++key_reads;
      pages_other_than_0 += active_page() != 0;
      visible_cursors += cursor_shape() != 0xF0F0;
      slow_repeats += typematic_rate() != 5;
      for (int cell = 0; cell < 80 * text_rows(); ++cell) {
        WriteWord(video_segment(), static_cast<uint16_t>(cell * 2), 0x4F00 | 'X');
      }
      SetCursor(0, 3, 3);
    }
    SimulatedPc::Interrupt(number, regs);
  }
};

struct Machine {
  int mode = 3;
  int rows = 43;
  int page = 1;
};

// Everything an activation must leave as it found it.
struct Observed {
  std::vector<uint8_t> video;
  int mode, rows, page;
  std::vector<uint16_t> cursors;
  uint16_t shape;

  explicit Observed(SimulatedPc& pc)
      : video(pc.Resolve(kColourVideoSegment, 0, kColourVideoSize),
              pc.Resolve(kColourVideoSegment, 0, kColourVideoSize) + kColourVideoSize),
        mode(pc.video_mode()),
        rows(pc.text_rows()),
        page(pc.active_page()),
        shape(pc.cursor_shape()) {
    for (int p = 0; p < 8; ++p) cursors.push_back(pc.cursor_position(p));
  }
  bool operator==(const Observed&) const = default;
};

class Activation : public ::testing::Test {
 protected:
  void SetUp() override { Start(Machine{}); }

  void Start(const Machine& m) {
    manager_.reset();  // before the PC it is loaded on
    pc_ = std::make_unique<ScribblingPc>(Adapter::kEga);
    pc_->SetVideoMode(m.mode, m.rows);
    // Something different in every cell of every page, the cursor somewhere on each page.
    for (uint32_t i = 0; i < kColourVideoSize / 2; ++i) {
      pc_->WriteWord(kColourVideoSegment, static_cast<uint16_t>(i * 2),
                     static_cast<uint16_t>(((i % 0x7F + 1) << 8) | ('!' + i % 90)));
    }
    for (int p = 0; p < 8; ++p) pc_->SetCursor(p, 2 + p, 40 + p);
    pc_->SetCursorShape(0x0106);
    pc_->SetActivePage(m.page);
    BindPc(*pc_);
    // The view's data file: one record whose name, the paste field, is empty.
    manager_ = std::make_unique<testing::TestRecordManager>(*pc_);
    manager_->AddFile("CUST.BTR", {{"a", std::string(128, '\0')}});
    manager_->InstallSingleUser();
    testing::ResetVorlentState();
    host_ = std::make_unique<testing::FakeHost>();
    BindHost(*host_);
    ThePopup.residentId = 0x1234;
    ThePopup.aboutPending = false;  // the About window at the first activation has tests of its own
    dir_.Write(testing::Quoted(testing::OneViewValues()));
  }

  testing::DescriptionDir dir_;
  std::unique_ptr<ScribblingPc> pc_;
  std::unique_ptr<testing::TestRecordManager> manager_;
  std::unique_ptr<testing::FakeHost> host_;
};

TEST_F(Activation, EveryWayOfLeavingPutsTheProgramsDisplayBack) {
  struct Case {
    std::vector<int> keys;
    bool pastes, releases;
  } cases[] = {
      {{27}, false, false},
      {{'E'}, false, false},
      {{'e'}, false, false},
      {{13}, true, false},
      {{'P'}, true, false},
      {{'p'}, true, false},
      {{'U'}, false, true},
      {{'u'}, false, true},
      // Keys outside the table do nothing: letters, codes above 127, unlisted extended keys.
      {{'x', 'Q', '1', 200, 224, 256 + 59, 256 + 27, 'e'}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    Start(Machine{});
    for (int k : c.keys) pc_->PushKey(k);
    Observed before(*pc_);

    RunActivation();

    EXPECT_EQ(Observed(*pc_), before);
    EXPECT_EQ(pc_->typematic_delay(), 1);
    EXPECT_EQ(pc_->typematic_rate(), 10);
    EXPECT_EQ(pc_->video_mode(), 3);
    EXPECT_EQ(pc_->text_rows(), 43);
    int bytes = 0;  // an extended key is read as 0 and its scan code
    for (int k : c.keys) bytes += k >= 256 ? 2 : 1;
    EXPECT_EQ(pc_->key_reads, bytes);
    EXPECT_EQ(pc_->keys_pending(), 0);
    EXPECT_FALSE(pc_->starved());
    // The keys were read on page 0, cursor hidden, keyboard repeating fast.
    EXPECT_EQ(pc_->pages_other_than_0, 0);
    EXPECT_EQ(pc_->visible_cursors, 0);
    EXPECT_EQ(pc_->slow_repeats, 0);

    EXPECT_EQ(host_->stuff_count, c.pastes ? 1 : 0);
    EXPECT_EQ(host_->release_count, c.releases ? 1 : 0);
    if (c.releases) {
      EXPECT_EQ(host_->last_release_id, 0x1234);
    }
  }
}

TEST_F(Activation, PasteOfAnEmptyValueTypesCarriageReturnAndLineFeed) {
  for (int key : {13, int{'P'}, int{'p'}}) {
    Start(Machine{});
    pc_->PushKey(key);
    RunActivation();
    ASSERT_EQ(host_->stuff_count, 1);
    EXPECT_EQ(host_->LastStuffed(), "\r\n");
    EXPECT_EQ(host_->last_stuff_id, 0x1234);
    EXPECT_EQ(host_->last_stuff_flags, 0xFF02);
    EXPECT_STREQ(ThePopup.pasteBuffer, "\r\n");
    EXPECT_EQ(host_->release_count, 0);
  }
}

TEST_F(Activation, RefusedStuffingStillEndsTheActivation) {
  host_->stuff_answer = kHostYes;
  pc_->PushKey(13);
  Observed before(*pc_);
  RunActivation();
  EXPECT_EQ(host_->stuff_count, 1);
  EXPECT_EQ(Observed(*pc_), before);
  EXPECT_FALSE(pc_->starved());
}

TEST_F(Activation, UnloadAsksTheHostOnlyToRelease) {
  pc_->PushKey('U');
  RunActivation();
  std::vector<std::string> expected = {"Release"};
  EXPECT_EQ(host_->Operations(), expected);
  EXPECT_EQ(host_->last_release_id, 0x1234);
}

TEST_F(Activation, PageZeroNeedsNoPageSwitch) {
  Start(Machine{3, 25, 0});
  pc_->PushKey(27);
  Observed before(*pc_);
  RunActivation();
  EXPECT_EQ(Observed(*pc_), before);
  EXPECT_EQ(pc_->CountInterrupts(0x10, 0x05), 0);
}

// A 40-column screen is shown in 80 columns during the activation and gets its mode back.
TEST_F(Activation, FortyColumnScreensGetTheirModeBack) {
  for (int mode : {0, 1}) {
    Start(Machine{mode, 25, 1});
    pc_->PushKey('E');
    RunActivation();
    EXPECT_EQ(pc_->video_mode(), mode);
    EXPECT_EQ(pc_->columns(), 40);
    EXPECT_EQ(pc_->active_page(), 1);
    EXPECT_EQ(pc_->cursor_shape(), 0x0106);
    EXPECT_EQ(pc_->cursor_position(0), (2 << 8) | 40);
    EXPECT_EQ(pc_->typematic_rate(), 10);
    EXPECT_FALSE(pc_->starved());
  }
}

TEST_F(Activation, StateKeptAcrossActivationsStartsUnchosen) {
  EXPECT_EQ(TheBrowser.currentView, -1);
  ThePopup.aboutPending = true;
  pc_->PushKeys({27, 27});  // the About window, then the browser
  RunActivation();
  EXPECT_EQ(TheBrowser.currentView, 0);  // the file's default view
  EXPECT_FALSE(ThePopup.aboutPending);
  EXPECT_EQ(pc_->keys_pending(), 0);
}

TEST_F(Activation, WholeActivationsAllocateNothing) {
  for (int key : {27, int{'E'}, 13, int{'P'}, int{'U'}, int{'x'}}) pc_->PushKey(key);
  pc_->PushKey('e');
  testing::AllocationScope scope;
  for (int i = 0; i < 6; ++i) RunActivation();
  EXPECT_EQ(scope.count(), 0u);
  EXPECT_EQ(pc_->keys_pending(), 0);
  EXPECT_FALSE(pc_->starved());
}

// With typed fields chosen, an activation over typed columns (a date key searched, a numeric
// with decimal places shown, the date pasted) allocates nothing either.
TEST_F(Activation, TypedFieldsAllocateNothing) {
  UserChoices choices;
  choices.typedFields = true;
  pc_->set_choices(choices);
  std::string record(128, '\0');
  const char date[] = {1, 4, static_cast<char>(0xCE), 7};
  std::memcpy(record.data(), date, 4);
  std::memcpy(record.data() + 4, "001234", 6);
  manager_->Reset();
  manager_->AddFile("CUST.BTR", {{std::string(date, 4), record}});
  manager_->InstallSingleUser();
  dir_.Write(testing::Quoted({"1", "1", "Days", "CUST.BTR", "128", "0", "3", "1", "40", "10", "2",
                              "Date", "1", "10", "3", "Sum", "5", "6", "8.2"}));
  const char typed[] = "1998-04-01";
  std::vector<int> keys = {'S'};
  for (const char* c = "1998-4-1"; *c != '\0'; ++c) keys.push_back(*c);
  keys.push_back(13);  // refused: beeps, the prompt stays
  keys.push_back(27);
  keys.push_back('S');
  for (const char* c = typed; *c != '\0'; ++c) keys.push_back(*c);
  keys.push_back(13);
  keys.push_back('P');
  for (int key : keys) pc_->PushKey(key);
  testing::AllocationScope scope;
  RunActivation();
  EXPECT_EQ(scope.count(), 0u);
  EXPECT_EQ(pc_->keys_pending(), 0);
  EXPECT_STREQ(ThePage.pasteValues[0], typed);
  EXPECT_NE(std::string(ThePage.lines[0]).find("1998-04-01\xB3 12.34\xB3"), std::string::npos)
      << ThePage.lines[0];
}

}  // namespace
}  // namespace vorlent
