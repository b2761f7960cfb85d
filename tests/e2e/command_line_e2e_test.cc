// vorlent's command line as a Linux user meets it: --help and --version print and exit 0,
// with or without a terminal and inside a resident copy's shell, while every other word still
// goes to start-up (/U exits 1; without a terminal it cannot go resident).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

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
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

}  // namespace
}  // namespace vorlent
