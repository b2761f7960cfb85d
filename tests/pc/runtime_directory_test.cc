// Choosing the user's private socket directory on real directories: the runtime directory, the
// place in /tmp, and the home directory when someone else holds the place in /tmp.
#include "platform/pc/runtime_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

namespace vorlent {
namespace {

namespace fs = std::filesystem;

// Runs ChooseRuntimeDirectory on real directories under a fresh temporary root, so modes, owners
// and links come from the actual file system. SetUp fills places_ with usable candidates; the
// tests then spoil some of them and compare the returned path with InTmp(), InHome() or the empty
// string, which means no place would do. The note stays empty when the runtime directory is merely
// absent, and names the place in /tmp when that one is refused.
class RuntimeDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vlt-runtime-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    places_.runtime = Make("run", 0700);
    places_.tmp = Make("tmp", 01777);
    places_.home = Make("home", 0755);
    places_.host = "box";
  }
  void TearDown() override { fs::remove_all(root_); }

  // The explicit chmod is needed because the umask trims the mode of a new directory: under umask
  // 022 the "tmp" directory would come out as 0755 instead of 01777.
  std::string Make(const std::string& name, mode_t mode) {
    std::string path = root_ + "/" + name;
    fs::create_directories(path);
    ::chmod(path.c_str(), mode);
    return path;
  }
  std::string InTmp() const { return places_.tmp + "/vorlent-" + std::to_string(::geteuid()); }
  std::string InHome() const { return places_.home + "/.cache/vorlent-box"; }

  std::string root_;
  RuntimePlaces places_;
};

TEST_F(RuntimeDirectoryTest, TheRuntimeDirectoryThenTmpWhenTheyArePrivate) {
  std::string note;
  EXPECT_EQ(ChooseRuntimeDirectory(places_, &note), places_.runtime + "/vorlent");
  EXPECT_EQ(note, "");
  struct stat st;
  ASSERT_EQ(::stat((places_.runtime + "/vorlent").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const char* runtime : {"", "relative", "/nonexistent-runtime"}) {
    // Works on a copy, so that places_ still names the real runtime directory for the permission
    // check after the loop.
    RuntimePlaces p = places_;
    p.runtime = runtime;
    EXPECT_EQ(ChooseRuntimeDirectory(p, &note), InTmp()) << runtime;
    EXPECT_EQ(note, "") << runtime;  // no runtime directory is nothing to mention
  }
  ::chmod(places_.runtime.c_str(), 0755);  // open to others: not a place for sockets
  EXPECT_EQ(ChooseRuntimeDirectory(places_, &note), InTmp());
}

TEST_F(RuntimeDirectoryTest, APlaceInTmpThatSomeoneElseHoldsSendsItToTheHomeDirectoryOnce) {
  places_.runtime.clear();
  struct Case {
    const char* what;
    std::function<void(const std::string&)> take;  // makes the place in /tmp unusable
    bool needs_root;
  } cases[] = {
      {"open to everybody",
       [](const std::string& p) {
         ::mkdir(p.c_str(), 0700);
         ::chmod(p.c_str(), 0777);
       },
       false},
      {"a symbolic link to a private directory",
       [this](const std::string& p) { fs::create_directory_symlink(Make("elsewhere", 0700), p); },
       false},
      {"a file", [](const std::string& p) { ::close(::creat(p.c_str(), 0600)); }, false},
      {"another user's",
       [](const std::string& p) {
         ::mkdir(p.c_str(), 0700);
         if (::chown(p.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
       },
       true},
  };
  for (const Case& c : cases) {
    // Only root may change a directory's owner, so without root this case could not be set up.
    if (c.needs_root && ::geteuid() != 0) {
      std::cout << "skipped '" << c.what << "': needs root to give a directory away\n";
      continue;
    }
    std::error_code ignored;
    // Clears what the previous case left, since mkdir or the symlink call would fail on an
    // occupied path. A link is removed itself, not its target. The fallback under home stays, so
    // later cases find it already there.
    fs::remove_all(InTmp(), ignored);
    c.take(InTmp());
    std::string note;
    EXPECT_EQ(ChooseRuntimeDirectory(places_, &note), InHome()) << c.what;
    EXPECT_NE(note.find(InTmp()), std::string::npos) << c.what << ": " << note;
    EXPECT_NE(note.find(InHome()), std::string::npos) << c.what << ": " << note;
    struct stat st;
    // lstat does not follow links, so a symbolic link at the fallback path would fail the
    // directory check.
    ASSERT_EQ(::lstat(InHome().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode) && (st.st_mode & 0777) == 0700) << c.what;
  }
}

TEST_F(RuntimeDirectoryTest, NothingWhenTheHomeDirectoryCannotHoldOneEither) {
  places_.runtime.clear();
  ::mkdir(InTmp().c_str(), 0700);
  ::chmod(InTmp().c_str(), 0777);
  struct Case {
    const char* what;
    std::function<void()> spoil;
  } cases[] = {
      {"no home directory", [this] { places_.home.clear(); }},
      {".cache is a file", [this] { ::close(::creat((places_.home + "/.cache").c_str(), 0600)); }},
      {"the fallback is open to others",
       [this] {
         fs::create_directories(InHome());
         ::chmod(InHome().c_str(), 0755);
       }},
  };
  for (const Case& c : cases) {
    // The first case clears places_.home. Without the restore at the end of the loop, later cases
    // would build their paths from an empty home, giving "/.cache".
    RuntimePlaces saved = places_;
    std::error_code ignored;
    // Must come before spoil(): the plain file .cache from the second case would keep the third
    // from creating a directory beneath it.
    fs::remove_all(places_.home + "/.cache", ignored);
    c.spoil();
    std::string note;
    EXPECT_EQ(ChooseRuntimeDirectory(places_, &note), "") << c.what;
    EXPECT_NE(note.find(InTmp()), std::string::npos) << c.what << ": " << note;
    places_ = saved;
  }
}

}  // namespace
}  // namespace vorlent
