// The real vorlent in the terminals people use every day: 80 x 24 windows and smaller ones,
// programs that print all the time, the line editor's cursor, terminals that are not UTF-8,
// resizing while the browser is open, and a paste into a program that reads lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/vorlent_fixture.h"

namespace vorlent {
namespace {

constexpr char kSizeNotice[] = "Vorlent needs a terminal of at least 80 columns and 24 rows.";

// A screen full of numbered lines, each with some colour, for comparing before and after.
void FillScreen(TmuxSession& tmux, int lines) {
  tmux.Type("clear; i=0; while [ $i -lt " + std::to_string(lines) +
            " ]; do printf '\\033[3%dmline %d\\033[m of the program\\n' $((i % 7 + 1)) $i; "
            "i=$((i+1)); done");
  ASSERT_TRUE(tmux.WaitForText("line " + std::to_string(lines - 1) + " of"));
}

using EverydayTerminals = VorlentE2e;

TEST_F(EverydayTerminals, An80By24TerminalPopsUpAndGetsItsScreenBack) {
  Start(80, 24);
  FillScreen(tmux_, 30);
  std::string before = tmux_.WaitForQuiet();
  PopUp();
  std::vector<std::string> sorted = SortedNames();
  std::vector<std::string> names = PageNames();
  ASSERT_EQ(names.size(), 12u) << tmux_.ScreenText();
  EXPECT_EQ(names[0], sorted[0]);
  EXPECT_EQ(tmux_.Screen().size(), 24u);
  CloseBrowser();
  EXPECT_EQ(tmux_.WaitForQuiet(), before);
}

TEST_F(EverydayTerminals, BelowItTheNoticeShowsForAboutTwoSecondsAndTheScreenComesBack) {
  Start(79, 24);
  FillScreen(tmux_, 30);
  std::string before = tmux_.WaitForQuiet();
  auto sent = std::chrono::steady_clock::now();
  tmux_.Keys({"M-R"});
  ASSERT_TRUE(tmux_.WaitForText(kSizeNotice, 2)) << tmux_.ScreenText();
  std::vector<std::string> rows = tmux_.Screen();
  ASSERT_EQ(rows.size(), 24u);
  EXPECT_TRUE(Has(rows[23], kSizeNotice)) << rows[23];
  EXPECT_FALSE(BrowserShown());
  ASSERT_TRUE(
      tmux_.WaitFor([&](const std::string&) { return tmux_.ScreenText(true) == before; }, 5))
      << tmux_.ScreenText();
  double shown = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  EXPECT_GT(shown, 1.5);
  EXPECT_LT(shown, 4.0);
  // The program's output while the notice was up arrives after it; a key takes it down early.
  tmux_.Keys({"M-R"});
  ASSERT_TRUE(tmux_.WaitForText(kSizeNotice, 2));
  tmux_.Type("echo typed under the notice");
  EXPECT_TRUE(tmux_.WaitForText("\ntyped under the notice", 1.5));
  EXPECT_FALSE(Has(tmux_.ScreenText(), kSizeNotice));
}

TEST_F(EverydayTerminals, WhatTheShellWroteUnderTheNoticeBeforeItEndedIsShown) {
  Start(79, 24);
  tmux_.Type("sleep 0.5; echo written under the notice; exit");
  tmux_.Keys({"M-R"});
  ASSERT_TRUE(tmux_.WaitForText(kSizeNotice, 1));
  ASSERT_TRUE(tmux_.WaitForText("vorlent ended 0"));
  std::string s = tmux_.WaitForQuiet();
  EXPECT_TRUE(Has(s, "\nwritten under the notice")) << s;
  EXPECT_FALSE(Has(s, kSizeNotice)) << s;
}

TEST_F(EverydayTerminals, AProgramPrintingEvery20MsIsPoppedOverAndOneThatNeverPausesIsNot) {
  Start();
  tmux_.Type("while :; do date; sleep 0.02; done");
  ASSERT_TRUE(tmux_.WaitFor([](const std::string& s) { return s.find("UTC") != s.rfind("UTC"); }));
  // The figure over a hundred tries comes from scripts/busy-printer-popups.sh; here a few.
  int popped = 0;
  for (int i = 0; i < 10; ++i) {
    tmux_.Keys({"M-R"});
    if (tmux_.WaitForText(kBrowserBar, 1.0)) ++popped;
    for (int k = 0; k < 4 && BrowserShown(); ++k) {
      tmux_.Keys({"Escape"});
      tmux_.WaitFor(
          [](const std::string& s) { return !Has(s, "About Vorlent") && !Has(s, kBrowserBar); },
          0.3);
    }
  }
  EXPECT_GE(popped, 9);
  // A pop-up that came later than its wait (a loaded machine) is closed before the shell is
  // typed to: keys typed into the browser never reach it, and keys typed while a hot key still
  // waits for its pop-up are that pop-up's. So a hot key still waiting is given the time to
  // come (or to be dropped, after its eight ticks) first.
  tmux_.WaitForText(kBrowserBar, 1.0);
  for (int k = 0; k < 10 && BrowserShown(); ++k) {
    tmux_.Keys({"Escape"});
    tmux_.WaitFor(
        [](const std::string& s) { return !Has(s, "About Vorlent") && !Has(s, kBrowserBar); },
        1.0);
  }
  ASSERT_FALSE(BrowserShown());
  tmux_.Keys({"C-c"});
  tmux_.Type("yes");
  ASSERT_TRUE(tmux_.WaitForText("y\ny\ny"));
  tmux_.Keys({"M-R"});
  EXPECT_FALSE(tmux_.WaitForText(kBrowserBar, 1.0));
  tmux_.Keys({"C-c"});
}

// What vorlent has written since the capture started.
std::string Captured(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WaitForBytes(const std::string& path, const std::string& bytes, size_t from = 0) {
  for (int i = 0; i < 200; ++i) {
    std::string s = Captured(path);
    if (s.size() > from && s.find(bytes, from) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST_F(EverydayTerminals, TheLineEditorsCursorsShowAndTheTerminalsStyleComesBack) {
  // tmux's entry (tmux-256color) has Ss (CSI n SP q) and Se (CSI 2 SP q).
  const std::string underline = "\x1b[3 q", block = "\x1b[1 q", own = "\x1b[2 q";
  struct Case {
    const char* name;
    std::string program_sets;  // the program's own cursor style, if any
    std::string after;         // what must be written once the pop-up has gone
  } cases[] = {
      {"the terminal's style", "", own},
      {"the program's style", "\x1b[5 q", "\x1b[5 q"},
  };
  for (const Case& c : cases) {
    TmuxSession tmux;
    ASSERT_TRUE(tmux.Start(100, 30)) << c.name;
    if (!c.program_sets.empty()) tmux.Type("printf '\\033[5 q'");
    std::string path = tmux.directory() + "/written";
    tmux.CaptureOutput(path);
    tmux.Keys({"M-R"});
    ASSERT_TRUE(tmux.WaitForText(kBrowserBar)) << c.name;
    if (Has(tmux.WaitForQuiet(200), "About Vorlent")) tmux.Keys({"Escape"});
    ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return !Has(s, "About Vorlent"); }));
    tmux.Keys({"S"});
    ASSERT_TRUE(tmux.WaitForText("Search string")) << c.name;
    // The editor starts in one of its modes; Ins gives the other.
    ASSERT_TRUE(WaitForBytes(path, " q")) << c.name;
    std::string first = Captured(path);
    bool starts_underline = first.rfind(underline) != std::string::npos;
    EXPECT_NE(first.rfind(starts_underline ? underline : block), std::string::npos) << c.name;
    size_t mark = first.size();
    tmux.Keys({"IC"});
    EXPECT_TRUE(WaitForBytes(path, starts_underline ? block : underline, mark)) << c.name;
    mark = Captured(path).size();
    tmux.Keys({"Escape"});
    tmux.Keys({"Escape"});
    ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return !Has(s, kBrowserBar); }));
    ASSERT_TRUE(WaitForBytes(path, c.after, mark)) << c.name;
    std::string all = Captured(path);
    size_t last_style = all.rfind(" q");
    EXPECT_EQ(all.rfind(c.after), last_style + 2 - c.after.size()) << c.name;
  }
}

TEST_F(EverydayTerminals, ATerminalThatIsNotUtf8GetsItsLineDrawingSetAndAsciiOnly) {
  ASSERT_TRUE(tmux_.Start(100, 30, "LANG=C LC_ALL=C"));
  // tmux keeps line-drawing cells as such; with escapes, capture-pane shifts them in (^N).
  const std::string corner = "\x0el";
  EXPECT_TRUE(Has(tmux_.Screen(true)[0], corner)) << tmux_.ScreenText();  // the banner's frame
  tmux_.Type("echo plain text under it");
  std::string before = tmux_.WaitForQuiet();
  std::string path = tmux_.directory() + "/written";
  tmux_.CaptureOutput(path);
  PopUp();
  std::string shown = tmux_.ScreenText(true);
  EXPECT_TRUE(Has(shown, corner + "qqq")) << shown;
  EXPECT_FALSE(Has(shown, "\xE2\x95")) << shown;  // no box character of Unicode's
  CloseBrowser();
  EXPECT_EQ(tmux_.WaitForQuiet(), before);
  std::string written = Captured(path);
  ASSERT_FALSE(written.empty());
  size_t high = std::find_if(written.begin(), written.end(),
                             [](char c) { return static_cast<unsigned char>(c) > 0x7F; }) -
                written.begin();
  EXPECT_EQ(high, written.size()) << "a byte above 7Fh at " << high;
  // tmux's entry shifts the line-drawing set in and out (smacs ^N, rmacs ^O).
  EXPECT_TRUE(Has(written, "\x0el")) << written;
  EXPECT_TRUE(Has(written, "\x0f"));
}

TEST_F(EverydayTerminals, AResizeDuringAPopUpRepaintsItAndEscGivesTheProgramsScreenAtTheNewSize) {
  // The same program and the same resizes without a pop-up give the screen to expect. The
  // program's text fits in the smaller window, as terminals and the tracker then agree on what
  // stays (a terminal that pulls scrolled-off lines back when it grows again, as tmux does,
  // would differ from the tracker's screen, which has no scroll-back).
  TmuxSession reference;
  ASSERT_TRUE(reference.Start(100, 30));
  FillScreen(reference, 15);
  reference.WaitForQuiet();
  reference.Resize(70, 20);
  reference.WaitForQuiet();
  reference.Resize(100, 30);
  std::string expected = reference.WaitForQuiet();

  Start(100, 30);
  FillScreen(tmux_, 15);
  tmux_.WaitForQuiet();
  PopUp();
  tmux_.Resize(70, 20);
  // Cut where the terminal is smaller: the browser's top rows, without its menu bar.
  std::string first = SortedNames()[0];
  ASSERT_TRUE(tmux_.WaitFor([&](const std::string& s) {
    return tmux_.Screen().size() == 20 && Has(s, "\xE2\x95\x94") && Has(s, first);
  })) << tmux_.ScreenText();
  EXPECT_FALSE(BrowserShown());
  tmux_.Resize(100, 30);
  ASSERT_TRUE(tmux_.WaitForText(kBrowserBar)) << tmux_.ScreenText();
  EXPECT_EQ(PageNames().size(), 12u);
  CloseBrowser();
  EXPECT_EQ(tmux_.WaitForQuiet(), expected);
}

TEST_F(EverydayTerminals, APasteIsOneEnter) {
  Start();
  std::vector<std::string> sorted = SortedNames();
  tmux_.Type("cat -A");
  PopUp();
  tmux_.Keys({"Enter"});
  // The paste field is typed with the blanks that fill it; cat marks the line's end with $.
  std::regex line("\n" + sorted[0] + " *\\$\n");
  ASSERT_TRUE(tmux_.WaitFor([&](const std::string& s) { return std::regex_search(s, line); }))
      << tmux_.ScreenText();
  tmux_.WaitForQuiet(300);
  // One Enter: no empty line after it, neither echoed nor written back by cat.
  EXPECT_EQ(tmux_.ScreenText().find("\n$\n"), std::string::npos) << tmux_.ScreenText();
  tmux_.Keys({"C-c"});
}

}  // namespace
}  // namespace vorlent
