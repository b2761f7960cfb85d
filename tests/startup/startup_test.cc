// Start-up on the simulated PC and the recording host: every outcome with its console lines,
// exit status and host calls, the banner only when going resident, and the runtime's vectors.
#include "startup/startup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/simulated_pc.h"
#include "popup/activation.h"
#include "popup/tsr_host.h"
#include "screen/video.h"
#include "tests/support/fake_host.h"
#include "tests/support/screen_rows.h"
#include "tests/support/vorlent_state.h"
#include "views/program_directory.h"

namespace vorlent::testing {
namespace {

constexpr char kAlreadyLoaded[] = "The Vorlent TSR has already been loaded.\n";
constexpr char kPopUpHint[] = "Use ALT-LeftShift-R to PopUp.\n";
constexpr char kRestarting[] =
    "But it is currently waiting to be released from memory\n"
    "Restarting the Vorlent Demonstration Program Now\n";
constexpr char kHotKeyTaken[] =
    "The Vorlent TSR cannot be loaded because\n"
    "another TSR currently resident on this system is using\n"
    "the same hotkey!\n";

// The layout of every test: S = 6000h, so the stack tops are 6870h and 7070h and the program
// occupies (2000h - 1000h) + (6000h + 4224 + 16) / 16 = 4096 + 1801 paragraphs.
constexpr ProgramLayout kLayout = {0x1000, 0x2000, 0x6000};
// The total, 5897, reappears in decimal as the last argument in kGoResident, so a change to
// kLayout must be carried into that string too.
constexpr uint32_t kParagraphs = 4096 + 1801;

struct Vector {
  uint16_t segment, offset;
  bool operator==(const Vector&) const = default;
};
// Paired by index with kVectorsAtStart. The loops over the two arrays run to a literal 4, so a
// vector added here also needs its start value and new loop bounds.
constexpr uint8_t kRuntimeVectors[] = {0x00, 0x04, 0x05, 0x06};
constexpr Vector kVectorsAtStart[] = {
    {0x0070, 0x0100}, {0x0070, 0x0104}, {0xF000, 0xFF54}, {0x0070, 0x0108}};

// Boot gives a test a fresh simulated PC and recording host. Run then drives StartUp through to
// its exit, and the helpers read back what it left: Calls for the host, VectorsAsAtStart for the
// interrupt table, and the PC itself for screen and console.
class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override { Boot(Adapter::kVga); }

  // Tests that need several starts call this again. The old PC is destroyed when pc_ is assigned,
  // while it may still be the bound one, so nothing before BindPc may go through the binding; the
  // same holds for host_ and BindHost.
  void Boot(Adapter adapter) {
    pc_ = std::make_unique<SimulatedPc>(adapter);
    pc_->SetLayout(kLayout);
    for (int i = 0; i < 4; ++i) {
      pc_->SetVector(kRuntimeVectors[i], kVectorsAtStart[i].segment, kVectorsAtStart[i].offset);
    }
    FillScreenWithPattern(*pc_);
    BindPc(*pc_);
    host_ = std::make_unique<FakeHost>();
    BindHost(*host_);
    ResetVorlentState();
  }

  // Checks what holds for every outcome, going resident included: the program ends through DOS,
  // and INT 21h function 4Ch is issued exactly once. A second Run on the same PC would raise that
  // count, so call Boot in between.
  int Run(std::vector<const char*> args) {
    int status = StartUp(static_cast<int>(args.size()), args.data());
    EXPECT_TRUE(pc_->terminated());
    EXPECT_EQ(pc_->exit_status(), status) << "the status returned is the one DOS was given";
    EXPECT_EQ(pc_->CountInterrupts(0x21, 0x4C), 1);
    return status;
  }

  // Entry n takes four bytes at n * 4, offset word before segment word: for 05h the offset is read
  // at 14h and the segment at 16h.
  Vector VectorOf(uint8_t number) {
    return {pc_->ReadWord(kVectorTableSegment, static_cast<uint16_t>(number * 4 + 2)),
            pc_->ReadWord(kVectorTableSegment, static_cast<uint16_t>(number * 4))};
  }
  bool VectorsAsAtStart() {
    for (int i = 0; i < 4; ++i) {
      if (!(VectorOf(kRuntimeVectors[i]) == kVectorsAtStart[i])) return false;
    }
    return true;
  }

  // The host calls as "Operation(a,b,...)" with the arguments that matter for each.
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    for (const FakeHost::Call& c : host_->calls) {
      char buffer[96];
      if (c.operation == "SetStacks") {
        std::snprintf(buffer, sizeof buffer, "SetStacks(%04X,%04X)", c.a, c.b);
      } else if (c.operation == "CheckResident") {
        std::snprintf(buffer, sizeof buffer, "CheckResident(\"%s\")", c.text.c_str());
      } else if (c.operation == "GoResident") {
        std::snprintf(buffer, sizeof buffer, "GoResident(%02X,%02X,%04X,%u)", c.a, c.b, c.c, c.d);
      } else {
        std::snprintf(buffer, sizeof buffer, "%s(%X)", c.operation.c_str(), c.a);
      }
      out.push_back(buffer);
    }
    return out;
  }

  std::unique_ptr<SimulatedPc> pc_;
  std::unique_ptr<FakeHost> host_;
};

const std::string kStacks = "SetStacks(6870,7070)";
const std::string kCheck = "CheckResident(\"VLT     \")";
const std::string kHotKey = "CheckHotKey(13)";
// Scan code 13h is the R key, and mask 0Ah is Alt (08h) plus left Shift (02h), the combination
// that kPopUpHint names.
const std::string kGoResident = "GoResident(13,0A,1010,5897)";

TEST_F(StartUpTest, EveryOutcome) {
  // The id answers take two forms when a copy is resident: 0003h is an ordinary one, while FFh in
  // the high byte marks one waiting to be released. Release receives the whole word, FF07h, but
  // Restart just the low byte, 07h.
  struct Case {
    const char* name;
    // The option counts only as the whole second word, in upper or lower case. A word after it is
    // ignored, and without a resident copy it changes nothing.
    std::vector<const char*> args;
    uint16_t resident, id, hot_key, go_resident;
    std::string output;
    int status;
    std::vector<std::string> calls;
  } cases[] = {
      {"/U with a copy resident",
       {"/v/vorlent", "/U"},
       kHostYes,
       0x0003,
       0,
       0,
       "",
       1,
       {kStacks, kCheck, "Release(3)"}},
      {"/u with a copy resident",
       {"/v/vorlent", "/u", "x"},
       kHostYes,
       0x0003,
       0,
       0,
       "",
       1,
       {kStacks, kCheck, "Release(3)"}},
      {"/U with the copy waiting to be released",
       {"/v/vorlent", "/U"},
       kHostYes,
       0xFF07,
       0,
       0,
       "",
       1,
       {kStacks, kCheck, "Release(FF07)"}},
      {"second start",
       {"/v/vorlent"},
       kHostYes,
       0x0003,
       0,
       0,
       std::string(kAlreadyLoaded) + kPopUpHint,
       1,
       {kStacks, kCheck}},
      {"start while waiting to be released",
       {"/v/vorlent"},
       kHostYes,
       0xFF07,
       0,
       0,
       std::string(kAlreadyLoaded) + kRestarting,
       1,
       {kStacks, kCheck, "Restart(7)"}},
      {"/UU is not the option",
       {"/v/vorlent", "/UU"},
       kHostYes,
       0x0003,
       0,
       0,
       std::string(kAlreadyLoaded) + kPopUpHint,
       1,
       {kStacks, kCheck}},
      {"-U is not the option",
       {"/v/vorlent", "-U"},
       kHostYes,
       0x0003,
       0,
       0,
       std::string(kAlreadyLoaded) + kPopUpHint,
       1,
       {kStacks, kCheck}},
      {"/U as the third word is not the option",
       {"/v/vorlent", "x", "/U"},
       kHostYes,
       0x0003,
       0,
       0,
       std::string(kAlreadyLoaded) + kPopUpHint,
       1,
       {kStacks, kCheck}},
      {"hot key taken",
       {"/v/vorlent"},
       0,
       0x0004,
       kHostYes,
       0,
       kHotKeyTaken,
       1,
       {kStacks, kCheck, kHotKey}},
      {"goes resident",
       {"/v/vorlent"},
       0,
       0x0004,
       0,
       0,
       "\n\n",
       0,
       {kStacks, kCheck, kHotKey, kGoResident}},
      {"/U with no copy resident goes resident",
       {"/v/vorlent", "/U"},
       0,
       0x0004,
       0,
       0,
       "\n\n",
       0,
       {kStacks, kCheck, kHotKey, kGoResident}},
      {"the host cannot go resident",
       {"/v/vorlent"},
       0,
       0x0004,
       0,
       1,
       "Bad DoInit\n\n",
       1,
       {kStacks, kCheck, kHotKey, kGoResident}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before the answers are set, since it replaces host_ and would discard them.
    Boot(Adapter::kVga);
    host_->check_resident_answer = c.resident;
    host_->resident_id_answer = c.id;
    host_->check_hot_key_answer = c.hot_key;
    host_->go_resident_answer = c.go_resident;
    std::string screen = ScreenSnapshot(*pc_);

    EXPECT_EQ(Run(c.args), c.status);

    EXPECT_EQ(pc_->standard_output(), c.output);
    EXPECT_EQ(Calls(), c.calls);
    // The id word is stored whatever the outcome, even when no copy is resident or the start
    // fails.
    EXPECT_EQ(ThePopup.residentId, c.id);
    EXPECT_STREQ(ProgramPath, "/v/vorlent");
    // Status 0 is returned just for going resident; a /U release exits with 1.
    bool resident = c.status == 0;
    EXPECT_EQ(ScreenSnapshot(*pc_) != screen, resident) << "the banner, only when resident";
    // The runtime's exit gives its vectors back; a resident copy keeps them until removed.
    EXPECT_EQ(VectorsAsAtStart(), !resident);
  }
}

TEST_F(StartUpTest, GoingResidentHandsTheHostItsCallbacks) {
  Run({"/v/vorlent"});
  EXPECT_EQ(host_->callbacks.run_activation, &RunActivation);
  EXPECT_EQ(host_->callbacks.residency_callback, &ResidencyCallback);
}

// 127 characters and the NUL fill 128 bytes. The second half tries one character more and expects
// a refusal that leaves no trace but the message.
TEST_F(StartUpTest, ProgramPathMustFitWithItsNul) {
  std::string longest = "/" + std::string(126, 'p');  // 127 characters
  EXPECT_EQ(Run({longest.c_str()}), 0);
  EXPECT_EQ(std::string(ProgramPath), longest);

  Boot(Adapter::kVga);
  // Set after Boot so that its state reset cannot overwrite it. If the value survives, the refused
  // path was not even partly copied.
  std::strcpy(ProgramPath, "/old/vorlent");
  std::string too_long = longest + "x";
  EXPECT_EQ(Run({too_long.c_str()}), 1);
  EXPECT_EQ(pc_->standard_output(),
            "The path of the Vorlent program is too long; it may hold at most 127 characters.\n");
  // The length is checked before the first host call, so not even SetStacks appears.
  EXPECT_TRUE(host_->calls.empty());
  EXPECT_STREQ(ProgramPath, "/old/vorlent") << "never cut into a shorter path";
  EXPECT_TRUE(VectorsAsAtStart());
}

// The box covers rows 0 to 3 and columns 9 to 70: 62 cells, of which 60 lie between the borders.
// The expected bytes are code page 437 double-line characters, such as C9h for the top left corner
// and BAh for the sides.
TEST_F(StartUpTest, BannerOnColourAndMonochrome) {
  struct Case {
    Adapter adapter;
    int frame, fill, name, hint, shadow;
  } cases[] = {{Adapter::kVga, 0x1F, 0x1F, 0x1E, 0x1F, 0x07},
               {Adapter::kMonochrome, 0x07, 0x1F, 0x07, 0x07, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adapter == Adapter::kVga ? "colour" : "monochrome");
    Boot(c.adapter);
    std::string under_shadow = RowText(*pc_, 4, 11, 71);
    ASSERT_EQ(Run({"/v/vorlent"}), 0);

    EXPECT_EQ(RowText(*pc_, 0, 9, 70), "\xC9" + std::string(60, '\xCD') + "\xBB");
    // The text is centred in 59 columns, not 60: (59 - 7) / 2 = 26 blanks on either side of the
    // name, and the leftover interior column makes the right side 27.
    EXPECT_EQ(RowText(*pc_, 1, 9, 70),
              "\xBA" + std::string(26, ' ') + "Vorlent" + std::string(27, ' ') + "\xBA");
    EXPECT_EQ(RowText(*pc_, 2, 9, 70), "\xBA" + std::string(15, ' ') +
                                           "Use ALT-LeftShift-R to PopUp." + std::string(16, ' ') +
                                           "\xBA");
    EXPECT_EQ(RowText(*pc_, 3, 9, 70), "\xC8" + std::string(60, '\xCD') + "\xBC");
    EXPECT_EQ(RowAttributes(*pc_, 0, 9, 70), std::string(62, static_cast<char>(c.frame)));
    EXPECT_EQ(CellAttribute(*pc_, 1, 9), c.frame);
    EXPECT_EQ(RowAttributes(*pc_, 1, 10, 68), std::string(59, static_cast<char>(c.name)));
    EXPECT_EQ(RowAttributes(*pc_, 2, 10, 68), std::string(59, static_cast<char>(c.hint)));
    // Column 69 is the interior cell outside the 59-column text, so it keeps the fill attribute.
    // Monochrome shows the difference: 1Fh here beside 07h for the hint.
    EXPECT_EQ(CellAttribute(*pc_, 2, 69), c.fill);
    // The rest of the screen was cleared; the shadow dims what the clearing left.
    EXPECT_EQ(RowText(*pc_, 4, 11, 71), std::string(61, ' '));
    EXPECT_EQ(RowText(*pc_, 24, 0, 79), std::string(80, ' '));
    EXPECT_EQ(RowAttributes(*pc_, 24, 0, 79), std::string(80, '\x07'));
    EXPECT_EQ(RowText(*pc_, 1, 0, 8), std::string(9, ' '));
    if (c.shadow >= 0) {
      EXPECT_EQ(RowAttributes(*pc_, 4, 11, 71), std::string(61, static_cast<char>(c.shadow)));
      EXPECT_EQ(CellAttribute(*pc_, 2, 71), c.shadow);
    }
    EXPECT_EQ(pc_->cursor_position(0), 0);
    EXPECT_EQ(pc_->standard_output(), "\n\n");
  }
}

// A hot key chosen in the configuration file is named in the banner's hint; without one the
// hint is the described text, byte for byte.
TEST_F(StartUpTest, BannerNamesTheChosenHotKey) {
  // The hint is centred anew for its length, and an odd blank goes to the right. "Use F7 to
  // PopUp." has 16 characters, leaving 59 - 16 = 43 blanks: 21 before and 22 after.
  struct Case {
    const char* chosen;
    std::string hint;
  } cases[] = {
      {nullptr, std::string(15, ' ') + "Use ALT-LeftShift-R to PopUp." + std::string(15, ' ')},
      {"F7", std::string(21, ' ') + "Use F7 to PopUp." + std::string(22, ' ')},
      {"Ctrl+Alt+V", std::string(17, ' ') + "Use Ctrl+Alt+V to PopUp." + std::string(18, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen ? c.chosen : "none chosen");
    Boot(Adapter::kVga);
    UserChoices choices;
    choices.hotKeyName = c.chosen;
    pc_->set_choices(choices);
    ASSERT_EQ(Run({"/v/vorlent"}), 0);
    EXPECT_EQ(RowText(*pc_, 2, 10, 68), c.hint);
    EXPECT_EQ(RowText(*pc_, 1, 10, 68), std::string(26, ' ') + "Vorlent" + std::string(26, ' '));
  }
}

TEST_F(StartUpTest, RemovalPutsTheRuntimesVectorsBack) {
  ASSERT_EQ(Run({"/v/vorlent"}), 0);
  // While resident, the runtime's divide-error handler, just past the segment prefix, holds 00h.
  EXPECT_EQ(VectorOf(0x00), (Vector{0x1010, 0x0000}));
  EXPECT_EQ(VectorOf(0x05), kVectorsAtStart[2]);
  // A later program takes over 05h, then the copy is removed.
  pc_->SetVector(0x05, 0x3000, 0x0000);
  std::string screen = ScreenSnapshot(*pc_);
  pc_->ClearOutput();
  ResidencyCallback(1);
  // 05h is back at F000:FF54 although a later program had taken it: removal writes the start
  // values without regard to who holds the vector now.
  EXPECT_TRUE(VectorsAsAtStart());
  EXPECT_EQ(ScreenSnapshot(*pc_), screen);
  EXPECT_EQ(pc_->standard_output(), "");
}

TEST(ResidentSize, CountsParagraphsThroughTheEndOfEachPart) {
  auto pc = std::make_unique<SimulatedPc>();
  BindPc(*pc);
  // The size is the segment difference plus a rounded part that grows with the selector: nothing
  // extra for 1, 128 bytes for 2, 4224 for 3. The selectors tried outside 1 to 3 give 0. Offsets
  // 0FFFh and 1000h straddle a paragraph boundary: 4111 / 16 = 256, but 4112 / 16 = 257.
  struct Case {
    ProgramLayout layout;
    int16_t selector;
    uint16_t paragraphs;
  } cases[] = {
      {{0x1000, 0x1200, 0x0FFF}, 1, 0x200 + 256},  // (4095 + 16) / 16
      {{0x1000, 0x1200, 0x0FFF}, 2, 0x200 + 264},  // (4095 + 128 + 16) / 16
      {{0x1000, 0x1200, 0x0FFF}, 3, 0x200 + 520},  // (4095 + 4224 + 16) / 16
      {{0x1000, 0x1200, 0x1000}, 1, 0x200 + 257}, {{0x1000, 0x2000, 0x6000}, 3, 4096 + 1801},
      {{0x1000, 0x1200, 0x0FFF}, 0, 0},           {{0x1000, 0x1200, 0x0FFF}, 4, 0},
      {{0x1000, 0x1200, 0x0FFF}, -1, 0},
  };
  for (const Case& c : cases) {
    pc->SetLayout(c.layout);
    EXPECT_EQ(ResidentSize(c.selector), c.paragraphs) << c.selector;
  }
}

}  // namespace
}  // namespace vorlent::testing
