// vlt-butil run from a real shell on the commands that could destroy data
// (tests/e2e/butil_refusals.sh): each is refused with its reason, or writes a device in place,
// and leaves the file system as it was; and the tools' output to a standard output that takes
// no write, which is reported rather than lost.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace vorlent {
namespace {

// Runs one case of the script; answers its exit status, with everything it printed.
int RunScript(const std::string& which, std::string* output) {
  std::string command = "bash " VORLENT_SOURCE_DIR
                        "/tests/e2e/butil_refusals.sh " VORLENT_BINARY_DIR "/vlt-butil " +
                        which + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) output->append(buffer, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

}  // namespace
}  // namespace vorlent
