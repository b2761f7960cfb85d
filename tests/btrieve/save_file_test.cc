// SaveFileAtomically ended from outside while it writes: the target stays as it was and no
// temporary file is left beside it. A file-size limit stands in for Ctrl+C or kill: it raises
// its signal in the middle of the write, every time; a tracer stops the save at its write to
// kill it there with SIGKILL. What a save killed where a temporary name cannot be avoided left
// behind, the next save of the same target removes, and nothing else.
#include "platform/btrieve/save_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/btrieve/temp_dir.h"

namespace vorlent::btrieve {
namespace {

std::string Content(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Runs a save of `target` in a child, stopped by a tracer at its first write(), where
// `at_write` runs; then the child is killed there with SIGKILL, which no program can defer or
// catch, or else let go on. Returns the child's exit status (0: the save succeeded), or -1
// when it was killed; -2 when it was never seen to write.
int SaveStoppedInItsWrite(
    const std::string& target, bool kill_it, const std::function<void()>& at_write = [] {}) {
  pid_t child = fork();
  if (child < 0) return -2;
  if (child == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    raise(SIGSTOP);
    std::vector<uint8_t> image(1 << 20, 'x');
    std::string error;
    _exit(SaveFileAtomically(target, image, &error) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  bool in_write = false;
  while (!in_write) {
    if (ptrace(PTRACE_SYSCALL, child, nullptr, nullptr) != 0) break;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) break;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) continue;
    __ptrace_syscall_info info = {};
    ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info);
    in_write = info.op == PTRACE_SYSCALL_INFO_ENTRY && info.entry.nr == SYS_write;
  }
  if (in_write) at_write();
  if (kill_it || !in_write) {
    kill(child, SIGKILL);
  } else {
    ptrace(PTRACE_DETACH, child, nullptr, nullptr);
  }
  while (waitpid(child, &status, 0) == child && !WIFSIGNALED(status) && !WIFEXITED(status)) {
  }
  if (!in_write) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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
  EXPECT_EQ(Content(target), "the old content\n");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"T.DAT"});
}

TEST(SaveFile, ASaveKilledInItsWriteLeavesNothingBesideTheTarget) {
  for (bool exists : {true, false}) {
    TempDir dir;
    std::string target = dir.File("out.csv");
    if (exists) std::ofstream(target) << "the old content\n";
    ASSERT_EQ(SaveStoppedInItsWrite(target, true), -1) << exists;
    EXPECT_EQ(Names(dir.path()),
              exists ? std::vector<std::string>{"out.csv"} : std::vector<std::string>{})
        << exists;
    if (exists) {
      EXPECT_EQ(Content(target), "the old content\n");
    }
  }
}

// A file put under a new target's name while the save writes is someone's: it stays.
TEST(SaveFile, ANameThatAppearsWhileTheFileIsWrittenIsNotReplaced) {
  TempDir dir;
  std::string target = dir.File("out.csv");
  int status = SaveStoppedInItsWrite(target, false, [&] { std::ofstream(target) << "theirs\n"; });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(Content(target), "theirs\n");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.csv"});
  // Unhindered, the same save writes it.
  EXPECT_EQ(SaveStoppedInItsWrite(dir.File("new.csv"), false), 0);
  EXPECT_EQ(Content(dir.File("new.csv")), std::string(1 << 20, 'x'));
}

// Files beside the target that a killed save may have left, and whether the next save of the
// target removes each: only the temporary files of its own pattern that are plainly left over.
TEST(SaveFile, TheNextSaveRemovesOnlyTemporaryFilesLeftBehind) {
  TempDir dir;
  auto old = [&](const std::string& name) {
    std::ofstream(dir.File(name)) << "left\n";
    struct timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600, 0}};
    utimensat(AT_FDCWD, dir.File(name).c_str(), times, AT_SYMLINK_NOFOLLOW);
  };
  std::ofstream(dir.File("T.DAT")) << "the old content\n";
  old("T.DAT.a1B2c3");                                     // left behind: removed
  old("T.DAT.Zz9Yy8");                                     // left behind: removed
  std::ofstream(dir.File("T.DAT.n0wN0w")) << "writing\n";  // changed a moment ago
  old("T.DAT.a1B2c");                                      // not the pattern: too short
  old("T.DAT.a1B2c3d");                                    // too long
  old("T.DAT.a1-2c3");                                     // not a letter or digit
  old("U.DAT.a1B2c3");                                     // another target's
  old("T.DAT.locked");                                     // held by a running save
  int held = open(dir.File("T.DAT.locked").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  old("T.DAT.linked");  // another name of the same file
  ASSERT_EQ(link(dir.File("T.DAT.linked").c_str(), dir.File("kept").c_str()), 0);
  old("elsewhere");
  ASSERT_EQ(symlink("elsewhere", dir.File("T.DAT.symbol").c_str()), 0);
  std::filesystem::create_directory(dir.File("T.DAT.folder"));
  std::vector<std::string> others;
  if (geteuid() == 0) {
    old("T.DAT.others");  // someone else's
    ASSERT_EQ(chown(dir.File("T.DAT.others").c_str(), 65534, 65534), 0);
    others.push_back("T.DAT.others");
  }

  std::string error;
  ASSERT_TRUE(SaveFileAtomically(dir.File("T.DAT"), {'n', 'e', 'w'}, &error)) << error;
  close(held);
  std::vector<std::string> expected = {"T.DAT",         "T.DAT.a1-2c3", "T.DAT.a1B2c",
                                       "T.DAT.a1B2c3d", "T.DAT.folder", "T.DAT.linked",
                                       "T.DAT.locked",  "T.DAT.n0wN0w", "T.DAT.symbol",
                                       "U.DAT.a1B2c3",  "elsewhere",    "kept"};
  expected.insert(expected.end(), others.begin(), others.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(dir.path()), expected);
  EXPECT_EQ(Content(dir.File("T.DAT")), "new");
}

}  // namespace
}  // namespace vorlent::btrieve
