// The scripts that make check and make deps run, in real shells: installing the packages
// while another package manager holds apt's lock (against stand-ins, tests/e2e/
// install_deps_cases.sh), and the summary line over a real ctest run with a retried test
// (tests/e2e/check_summary_cases.sh).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/e2e/shell_command.h"

namespace vorlent {
namespace {

// Runs `script` with its arguments under bash; answers its exit status and what it printed.
int RunCases(const std::string& script, const std::string& arguments, std::string* output) {
  std::string command =
      "bash " VORLENT_SOURCE_DIR "/tests/e2e/" + script + " " + arguments + " 2>&1";
  return testing::RunShellCommand(command, output);
}

// Also which make targets install packages at all: only demo and check (and check's steps).
TEST(InstallDeps, WaitsForAnotherPackageManagersLockAndNamesNoReleasesOwnPackage) {
  for (const char* which : {"lock-released", "lock-kept", "other-failure", "missing-only",
                            "packages", "make-targets"}) {
    std::string output;
    EXPECT_EQ(
        RunCases("install_deps_cases.sh",
                 VORLENT_SOURCE_DIR "/scripts/install-deps.sh " + std::string(which), &output),
        0)
        << which << "\n"
        << output;
  }
}

TEST(CheckSummary, ATestThatPassedOnlyOnItsSecondRunIsCountedAndNamed) {
  std::string output;
  EXPECT_EQ(
      RunCases("check_summary_cases.sh", VORLENT_SOURCE_DIR "/scripts/check-summary.sh", &output),
      0)
      << output;
}

}  // namespace
}  // namespace vorlent
