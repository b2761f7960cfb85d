// SaveFileAtomically ended from outside while it writes: the target stays as it was and no
// temporary file is left beside it. A file-size limit stands in for Ctrl+C or kill: it raises
// its signal in the middle of the write, every time.
#include "platform/btrieve/save_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/btrieve/temp_dir.h"

namespace vorlent::btrieve {
namespace {

TEST(SaveFile, AnEndingSignalWaitsUntilTheTemporaryFileIsGone) {
  TempDir dir;
  std::string target = dir.File("T.DAT");
  std::ofstream(target) << "the old content\n";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_DFL);
    rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<uint8_t> image(65536, 'x');
    std::string error;
    SaveFileAtomically(target, image, &error);
    _exit(3);  // not reached: the signal ends the child once the file is gone
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the old content\n");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"T.DAT"});
}

}  // namespace
}  // namespace vorlent::btrieve
