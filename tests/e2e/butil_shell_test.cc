// vlt-butil run from a real shell on the commands that could destroy data
// (tests/e2e/butil_refusals.sh): each is refused with its reason, or writes a device in place,
// and leaves the file system as it was; the tools' output to a standard output that takes
// no write, which is reported rather than lost; and check and dsc in a folder of data files,
// as a user makes and mends its VLT.DSC there (tests/e2e/butil_check.sh).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/e2e/shell_command.h"

namespace vorlent {
namespace {

// Runs one case of a script (butil_refusals.sh unless named); answers its exit status, with
// everything it printed.
int RunScript(const std::string& which, std::string* output,
              const std::string& script = "butil_refusals.sh") {
  std::string command = "bash " VORLENT_SOURCE_DIR "/tests/e2e/" + script +
                        " " VORLENT_BINARY_DIR "/vlt-butil " + which + " 2>&1";
  return testing::RunShellCommand(command, output);
}

TEST(ButilShell, SavingAFileOverItselfIsRefusedHoweverItIsNamed) {
  std::string output;
  EXPECT_EQ(RunScript("same-file", &output), 0) << output;
}

TEST(ButilShell, CreateOrSaveOverABtrieveFileIsRefused) {
  std::string output;
  EXPECT_EQ(RunScript("create-over", &output), 0) << output;
}

TEST(ButilShell, SavingToADeviceWritesItInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "making a private device node with mknod needs root";
  std::string output;
  EXPECT_EQ(RunScript("device", &output), 0) << output;
}

TEST(ButilShell, AWriteErrorOnStandardOutputIsReported) {
  std::string output;
  EXPECT_EQ(RunScript("full-output", &output), 0) << output;
}

TEST(ButilShell, CheckNamesTheMistakesOfAHandEditedDescriptionFile) {
  std::string output;
  EXPECT_EQ(RunScript("", &output, "butil_check.sh"), 0) << output;
}

}  // namespace
}  // namespace vorlent
