// The program's screen after a pop-up, in tmux: the cells (characters, attributes, character
// set), the cursor and the modes after Esc are those before the pop-up, and what the program
// writes next lands as in a second session, driven the same way, that never popped up.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"

namespace vorlent {
namespace {

using testing::TmuxSession;

constexpr char kBrowserBar[] = "View   Search   Paste   Unload   About   Help   Exit";
constexpr char kState[] =
    "cursor #{cursor_x},#{cursor_y} shown #{cursor_flag} insert #{insert_flag} origin "
    "#{origin_flag} wrap #{wrap_flag} region #{scroll_region_upper}-#{scroll_region_lower} "
    "alternate #{alternate_on} keypad #{keypad_cursor_flag}#{keypad_flag} mouse "
    "#{mouse_any_flag} paste #{bracketed_paste} size #{pane_width}x#{pane_height} history "
    "#{history_size}";

bool Has(const std::string& screen, const std::string& text) {
  return screen.find(text) != std::string::npos;
}

// Everything tmux shows of the pane, a row a line: the cells with their attributes, then the
// cursor and modes. Each row is read on its own, so that its attributes count from the
// defaults; a change of attributes or character set after the last cell of a row shows on no
// cell (tmux writes one where a row has erased cells after its text), so it is left out.
std::string State(const TmuxSession& tmux) {
  tmux.WaitForQuiet();
  static const std::regex kTrailing("(\x1b\\[[0-9;:]*m|\x0e|\x0f| )+$");
  std::string out;
  int rows = std::stoi(tmux.Display("#{pane_height}"));
  for (int r = 0; r < rows; ++r) out += std::regex_replace(tmux.Row(r), kTrailing, "") + "\n";
  return out + tmux.Display(kState);
}

// The rows that differ, for a readable failure.
std::string Difference(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string x, y, out;
  // Both texts are read on every row, to the end of the longer.
  for (int row = 0;; ++row) {
    bool more_a = static_cast<bool>(std::getline(a, x));
    bool more_b = static_cast<bool>(std::getline(b, y));
    if (!more_a && !more_b) break;
    if (x != y) out += "row " + std::to_string(row) + ":\n  " + x + "\n  " + y + "\n";
    x.clear();
    y.clear();
  }
  return out;
}

#define EXPECT_SAME_STATE(want, got, name)                                   \
  do {                                                                       \
    std::string want_ = (want), got_ = (got);                                \
    EXPECT_TRUE(want_ == got_) << (name) << "\n" << Difference(want_, got_); \
  } while (0)

struct Step {
  const char* name;
  std::string setup;  // typed into the shell before the pop-up
  std::string next;   // typed after it
};

class ScreenRestoreE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TmuxSession::TmuxPath().empty()) GTEST_SKIP() << "tmux is not installed";
  }

  static void PopUpAndClose(TmuxSession& tmux) {
    tmux.Keys({"M-R"});
    ASSERT_TRUE(tmux.WaitForText(kBrowserBar)) << tmux.ScreenText();
    if (Has(tmux.WaitForQuiet(200), "About Vorlent")) {
      tmux.Keys({"Escape"});
      ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return !Has(s, "About Vorlent"); }));
    }
    tmux.Keys({"Escape"});
    ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return !Has(s, kBrowserBar); }));
  }

  // One session pops up and closes between `setup` and `next`, the other does not.
  static void Compare(const Step& step, int columns = 100, int rows = 30) {
    TmuxSession popped, plain;
    ASSERT_TRUE(popped.Start(columns, rows)) << step.name;
    ASSERT_TRUE(plain.Start(columns, rows)) << step.name;
    for (TmuxSession* t : {&popped, &plain}) t->Type(step.setup);
    std::string before = State(popped);
    ASSERT_EQ(before, State(plain)) << step.name;
    PopUpAndClose(popped);
    EXPECT_SAME_STATE(before, State(popped), step.name);
    for (TmuxSession* t : {&popped, &plain}) t->Type(step.next);
    EXPECT_SAME_STATE(State(plain), State(popped), std::string(step.name) + ", then more output");
  }
};

TEST_F(ScreenRestoreE2e, ModesTheDrawingDependsOnAreResetAndPutBack) {
  Step steps[] = {
      {"insert mode", "printf '\\033[4h'", "echo inserted"},
      {"origin mode in a scroll region",
       "clear; seq 1 20; printf '\\033[12;13r\\033[?6h\\033[1;1Hxx'", "echo in the region"},
      {"line drawing in G0", "printf '\\033(0'", "printf 'lqqk'"},
      {"the reverse screen", "clear; seq 1 10; printf '\\033[?5h'", "echo reversed"},
  };
  for (const Step& s : steps) Compare(s);
}

TEST_F(ScreenRestoreE2e, ACursorWaitingToWrapStillWaits) {
  Compare({"a full line, then a read", "printf '%0100d' 0; read v", "next line"});
}

TEST_F(ScreenRestoreE2e, TheShiftedOutLineDrawingSetStaysShiftedOut) {
  Compare({"line drawing in G1, shifted out", "printf '\\033)0\\016'", "printf 'qqqq'"});
}

TEST_F(ScreenRestoreE2e, AttributesComeBackAsTheProgramWroteThem) {
  Compare({"dim, conceal, double and curly underlines, line drawing",
           "clear; seq 1 10; printf '          \\033[2mdim\\033[m \\033[8msecret\\033[m \\033[4:2mdouble\\033[m "
           "\\033[4:3mcurly\\033[m \\033[1;3;5;7;9mall\\033[m \\033(0lqk\\033(B "
           "\\033[38;5;208;48;2;1;2;3mcolour\\033[m\\n'",
           "echo after"});
}

TEST_F(ScreenRestoreE2e, WhatTheTerminalErasedDoesNotComeBack) {
  Step steps[] = {
      {"DECCOLM", "clear; seq 1 5; printf '\\033[?3hafter\\n'", "echo next"},
      {"a double-width line", "clear; printf 'wide line\\033#6\\n'", "echo next"},
      {"a national character set", "clear; printf '\\033(A#\\033(B\\n'", "echo next"},
  };
  for (const Step& s : steps) Compare(s);
}

// After a pop-up, resizes move nothing that they would not move without it.
TEST_F(ScreenRestoreE2e, AResizeAfterAPopUpMovesNothing) {
  struct Case {
    const char* name;
    std::string setup;
  } cases[] = {
      {"a shell prompt", "clear; seq 1 5"},
      {"less on the alternate screen", "seq 1 200 | less"},
      {"a 256-colour screen",
       "clear; for i in 1 2 3 4 5 6; do printf '\\033[38;5;%dm\\033[48;5;%dmcolour %d\\033[m\\n' "
       "$((i*30)) $((i*20)) $i; done"},
  };
  for (const Case& c : cases) {
    TmuxSession popped, plain;
    ASSERT_TRUE(popped.Start(100, 30)) << c.name;
    ASSERT_TRUE(plain.Start(100, 30)) << c.name;
    for (TmuxSession* t : {&popped, &plain}) t->Type(c.setup);
    ASSERT_EQ(State(popped), State(plain)) << c.name;
    PopUpAndClose(popped);
    for (TmuxSession* t : {&popped, &plain}) {
      t->Resize(60, 20);
      State(*t);
      t->Resize(100, 30);
    }
    EXPECT_SAME_STATE(State(plain), State(popped), c.name);
    if (Has(c.setup, "less")) {
      for (TmuxSession* t : {&popped, &plain}) t->Keys({"q"});
      EXPECT_SAME_STATE(State(plain), State(popped), c.name);
    }
  }
}

// A window that loses rows with text below the cursor, then the erase a shell writes: the
// host goes on, and the screen is the terminal's own.
TEST_F(ScreenRestoreE2e, AShrinkWithTextBelowTheCursorKeepsTheHostAlive) {
  TmuxSession popped, plain;
  ASSERT_TRUE(popped.Start(100, 50));
  ASSERT_TRUE(plain.Start(100, 50));
  for (TmuxSession* t : {&popped, &plain}) {
    t->Type("clear; seq 1 45; printf '\\033[3;1H'");
    State(*t);
    t->Resize(100, 26);
    State(*t);
    t->Type("printf '\\033[K\\033[1K\\033[2K\\033[J\\033[1J\\033[X'; echo still here");
  }
  ASSERT_TRUE(popped.WaitForText("still here")) << popped.ScreenText();
  EXPECT_FALSE(Has(popped.ScreenText(), "vorlent ended"));
  EXPECT_SAME_STATE(State(plain), State(popped), "after the shrink");
  PopUpAndClose(popped);
  EXPECT_SAME_STATE(State(plain), State(popped), "after a pop-up");
  for (TmuxSession* t : {&popped, &plain}) t->Type("echo after the pop-up");
  EXPECT_SAME_STATE(State(plain), State(popped), "after more output");
}

}  // namespace
}  // namespace vorlent
