// Resolving the program's path from argv[0] on real directories, PATH settings and symbolic
// links.
#include "platform/pc/program_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace vorlent {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

void SetEnv(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

// A tree of program copies:
//   bin/vorlent       executable           plain/vorlent   not executable
//   dir/vorlent/      a directory          data/vorlent -> ../bin/vorlent
//   link -> bin       a linked directory
class ProgramPath : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd_ = fs::current_path();
    saved_path_ = Env("PATH");
    saved_pwd_ = Env("PWD");
    std::string pattern = (fs::temp_directory_path() / "vlt-path-XXXXXX").string();
    root_ = fs::canonical(mkdtemp(pattern.data())).string();
    fs::create_directories(root_ + "/bin");
    fs::create_directories(root_ + "/plain");
    fs::create_directories(root_ + "/dir/vorlent");
    fs::create_directories(root_ + "/data");
    for (const char* file : {"/bin/vorlent", "/plain/vorlent"}) {
      std::ofstream(root_ + file) << "#!/bin/sh\n";
    }
    chmod((root_ + "/bin/vorlent").c_str(), 0755);
    chmod((root_ + "/plain/vorlent").c_str(), 0644);
    fs::create_symlink("../bin/vorlent", root_ + "/data/vorlent");
    fs::create_directory_symlink(root_ + "/bin", root_ + "/link");
  }
  void TearDown() override {
    fs::current_path(saved_cwd_);
    SetEnv("PATH", saved_path_);
    SetEnv("PWD", saved_pwd_);
    fs::remove_all(root_);
  }

  // Enters `dir` as a shell's cd would: the process's directory and $PWD.
  void Enter(const std::string& dir) {
    fs::current_path(dir);
    setenv("PWD", dir.c_str(), 1);
  }

  std::string Resolve(const char* argv0, size_t size = 4096) {
    std::string out(size, 'z');
    bool ok = ResolveProgramPath(argv0, out.data(), size);
    std::string got = out.c_str();
    if (!ok) {
      EXPECT_EQ(got, "") << "a refused path leaves the buffer empty";
      return "<refused>";
    }
    return got;
  }

  std::string root_;
  fs::path saved_cwd_;
  std::optional<std::string> saved_path_, saved_pwd_;
};

TEST_F(ProgramPath, NameWithASlashIsTakenAsWritten) {
  Enter(root_);
  setenv("PATH", "/nonexistent", 1);
  struct Case {
    std::string argv0, expected;
  } cases[] = {
      {root_ + "/bin/vorlent", root_ + "/bin/vorlent"},
      {"bin/vorlent", root_ + "/bin/vorlent"},
      {"./bin/vorlent", root_ + "/bin/vorlent"},
      {"bin//./vorlent", root_ + "/bin/vorlent"},
      {"data/vorlent", root_ + "/data/vorlent"},  // the link, not what it points at
      {"dir/../bin/vorlent", root_ + "/dir/../bin/vorlent"},
      {"plain/vorlent", root_ + "/plain/vorlent"},  // as it stands, whatever its permissions
  };
  for (const Case& c : cases) EXPECT_EQ(Resolve(c.argv0.c_str()), c.expected) << c.argv0;
}

// A program found along PATH (an installed /usr/local/bin/vorlent) has its files in the
// directory it was started in, wherever PATH found it.
TEST_F(ProgramPath, BareNameStandsInTheCurrentDirectory) {
  Enter(root_ + "/data");
  const char* const paths[] = {"/nonexistent", "", ":/nonexistent", "/usr/bin:/bin"};
  for (const char* path : paths) {
    setenv("PATH", path, 1);
    EXPECT_EQ(Resolve("vorlent"), root_ + "/data/vorlent") << "PATH=" << path;
  }
  setenv("PATH", (root_ + "/bin").c_str(), 1);
  EXPECT_EQ(Resolve("vorlent"), root_ + "/data/vorlent");
  unsetenv("PATH");
  EXPECT_EQ(Resolve("vorlent"), root_ + "/data/vorlent");
  // Entered through a linked directory, the link is kept as for a path.
  Enter(root_ + "/link");
  EXPECT_EQ(Resolve("vorlent"), root_ + "/link/vorlent");
}

TEST_F(ProgramPath, CurrentDirectoryKeepsTheLinksTheUserWentThrough) {
  Enter(root_ + "/link");
  EXPECT_EQ(Resolve("./vorlent"), root_ + "/link/vorlent");
  // A stale $PWD is not believed.
  setenv("PWD", (root_ + "/data").c_str(), 1);
  EXPECT_EQ(Resolve("./vorlent"), root_ + "/bin/vorlent");
  unsetenv("PWD");
  EXPECT_EQ(Resolve("./vorlent"), root_ + "/bin/vorlent");
}

TEST_F(ProgramPath, RefusesWhatIsEmptyOrDoesNotFit) {
  Enter(root_);
  std::string full = root_ + "/bin/vorlent";
  EXPECT_EQ(Resolve("bin/vorlent", full.size() + 1), full);
  EXPECT_EQ(Resolve("bin/vorlent", full.size()), "<refused>");
  EXPECT_EQ(Resolve("vorlent", root_.size() + 9), root_ + "/vorlent");
  EXPECT_EQ(Resolve("vorlent", root_.size() + 8), "<refused>");
  EXPECT_EQ(Resolve(""), "<refused>");
  EXPECT_FALSE(ResolveProgramPath(nullptr, nullptr, 0));
  char out[8] = "x";
  EXPECT_FALSE(ResolveProgramPath(nullptr, out, sizeof out));
  EXPECT_STREQ(out, "");
}

}  // namespace
}  // namespace vorlent
