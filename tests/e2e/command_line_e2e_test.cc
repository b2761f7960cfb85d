// vorlent's command line and environment as a Linux user meets them: --help and --version
// print and exit 0, with or without a terminal and inside a resident copy's shell, while every
// other word still goes to start-up (/U exits 1; without a terminal it cannot go resident);
// NO_COLOR gives the pop-up the monochrome look.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/e2e/shell_command.h"
#include "tests/e2e/vorlent_fixture.h"

namespace vorlent {
namespace {

struct Ran {
  int status;
  std::string out;
};

// The built vorlent with `arguments`, standard input and output not a terminal.
Ran Vorlent(const std::string& arguments) {
  std::string command =
      "cd /tmp && " VORLENT_BINARY_DIR "/vorlent " + arguments + " </dev/null 2>/dev/null";
  Ran r{-1, ""};
  r.status = testing::RunShellCommand(command, &r.out);
  return r;
}

TEST(VorlentCommandLine, HelpAndVersionPrintAndExitZeroWithoutATerminal) {
  Ran help = Vorlent("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: vorlent [/U]\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
  Ran version = Vorlent("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vorlent (Vorlent) ", 0), 0u) << version.out;
  EXPECT_EQ(version.out.find('\n'), version.out.size() - 1) << "one line";
  // Any other word is start-up's, which cannot go resident here.
  for (const char* other : {"/U", "-h", "--HELP", "--versions"}) {
    Ran r = Vorlent(other);
    EXPECT_EQ(r.status, 1) << other;
    EXPECT_NE(r.out.find("Bad DoInit"), std::string::npos) << other << ": " << r.out;
  }
}

// Help or version that standard output does not take is a failure with its reason, as the
// tools report it.
TEST(VorlentCommandLine, AWriteErrorOfHelpOrVersionIsReported) {
  for (const char* word : {"--help", "--version"}) {
    std::string out;
    const std::string command = "cd /tmp && " VORLENT_BINARY_DIR "/vorlent " + std::string(word) +
                                " </dev/null 2>&1 >/dev/full";
    EXPECT_EQ(testing::RunShellCommand(command, &out), 1) << word;
    EXPECT_EQ(out, "vorlent: write error: No space left on device\n") << word;
  }
}

class VorlentCommandLineE2e : public VorlentE2e {};

// Inside the resident copy's shell --version is answered, not taken for a second copy; /U
// still asks the resident copy to go and exits 1.
TEST_F(VorlentCommandLineE2e, HelpAndVersionAreAnsweredInsideTheResidentShell) {
  Start();
  tmux_.Type("./vorlent --version; echo status=$?");
  ASSERT_TRUE(tmux_.WaitForText("status=0")) << tmux_.ScreenText();
  EXPECT_TRUE(Has(tmux_.ScreenText(), "vorlent (Vorlent) ")) << tmux_.ScreenText();
  EXPECT_FALSE(Has(tmux_.ScreenText(), "already been loaded")) << tmux_.ScreenText();
  tmux_.Type("./vorlent --help >/dev/null; echo help=$?");
  ASSERT_TRUE(tmux_.WaitForText("help=0")) << tmux_.ScreenText();
  tmux_.Type("./vorlent /U; echo unload=$?");
  ASSERT_TRUE(tmux_.WaitForText("unload=1")) << tmux_.ScreenText();
}

// True when `screen` (with tmux's escapes) sets a colour anywhere: an SGR parameter of 30 to
// 38, 40 to 48, 90 to 97 or 100 to 107 (39 and 49 put the defaults back).
bool SetsAColour(const std::string& screen) {
  size_t at = 0;
  while ((at = screen.find("\x1b[", at)) != std::string::npos) {
    size_t end = screen.find_first_not_of("0123456789;", at + 2);
    if (end == std::string::npos) break;
    if (screen[end] == 'm') {
      std::string params = screen.substr(at + 2, end - at - 2);
      size_t start = 0;
      while (start <= params.size()) {
        size_t semi = params.find(';', start);
        if (semi == std::string::npos) semi = params.size();
        int p = std::atoi(params.substr(start, semi - start).c_str());
        if ((p >= 30 && p <= 38) || (p >= 40 && p <= 48) || (p >= 90 && p <= 97) ||
            (p >= 100 && p <= 107))
          return true;
        start = semi + 1;
      }
    }
    at = end;
  }
  return false;
}

TEST_F(VorlentCommandLineE2e, NoColorGivesThePopUpTheMonochromeLookAndKeepsTheProgramsColours) {
  ASSERT_TRUE(tmux_.Start(100, 30, "NO_COLOR=1")) << tmux_.ScreenText();
  tmux_.Type("clear; printf '\\033[31mred words\\033[0m\\n'");
  ASSERT_TRUE(tmux_.WaitForText("red words")) << tmux_.ScreenText();
  tmux_.WaitForQuiet(200);
  std::string before = tmux_.ScreenText(true);
  ASSERT_TRUE(SetsAColour(before)) << "the shell's own colour is on the screen";
  PopUp();
  std::string popped = tmux_.ScreenText(true);
  EXPECT_TRUE(Has(popped, "\x1b[7m")) << "the highlight is reverse video";
  // The program's red line is under the browser; the browser itself sets no colour.
  std::string browser_rows;
  for (const std::string& row : tmux_.Screen(true)) {
    if (Has(row, "\xE2\x95\x91")) browser_rows += row + "\n";  // ║
  }
  ASSERT_FALSE(browser_rows.empty()) << popped;
  EXPECT_FALSE(SetsAColour(browser_rows)) << browser_rows;
  CloseBrowser();
  EXPECT_TRUE(SetsAColour(tmux_.ScreenText(true))) << "the program's colour came back";
  // Without NO_COLOR the same terminal gets the colours.
  tmux_.Type("exit");
  ASSERT_TRUE(tmux_.WaitForText("vorlent ended 0")) << tmux_.ScreenText();
  TmuxSession coloured;
  ASSERT_TRUE(coloured.Start(100, 30)) << coloured.ScreenText();
  coloured.Keys({"M-R"});
  ASSERT_TRUE(coloured.WaitForText(kBrowserBar)) << coloured.ScreenText();
  EXPECT_TRUE(SetsAColour(coloured.ScreenText(true)));
}

}  // namespace
}  // namespace vorlent
