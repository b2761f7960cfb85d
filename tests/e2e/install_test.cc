// make install into a staging folder (DESTDIR) with this test's build: the programs, the man
// pages where man finds them, the systemd user unit naming the installed server; make
// uninstall takes it all away again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vorlent {
namespace {

struct Outcome {
  int status;
  std::string out, err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs `command` with /bin/sh, outside any make that runs the tests (whose jobserver the
// command's own make must not try to join).
Outcome Shell(const std::string& command, const std::string& scratch) {
  std::string err_file = scratch + "/.stderr";
  std::string full =
      "env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS sh -c '" + command + "' 2>" + err_file;
  Outcome r{-1, "", ""};
  FILE* p = popen(full.c_str(), "r");
  if (p == nullptr) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = ReadFile(err_file);
  std::remove(err_file.c_str());
  return r;
}

mode_t Permissions(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 ? s.st_mode & 07777 : 0;
}

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/vlt-install-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    stage_ = name;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(stage_, ignored);
  }
  Outcome Make(const std::string& target) {
    return Shell("make -C " VORLENT_SOURCE_DIR " " + target +
                     " INSTALL_BUILD=" VORLENT_BINARY_DIR " PREFIX=/usr/local DESTDIR=" + stage_,
                 stage_);
  }
  std::string Staged(const std::string& path) const { return stage_ + "/usr/local/" + path; }

  std::string stage_;
};

TEST_F(Install, LaysOutTheFilesAndUninstallRemovesThem) {
  Outcome install = Make("install-files");
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  const std::vector<std::string> programs = {"bin/vorlent", "bin/vlt-butil", "bin/vlt-recmgr"};
  const std::vector<std::string> pages = {"share/man/man1/vorlent.1", "share/man/man1/vlt-butil.1",
                                          "share/man/man1/vlt-recmgr.1",
                                          "share/man/man5/vlt.dsc.5"};
  const std::string unit = "lib/systemd/user/vlt-recmgr.service";
  for (const std::string& p : programs) EXPECT_EQ(Permissions(Staged(p)), 0755u) << p;
  for (const std::string& p : pages) EXPECT_EQ(Permissions(Staged(p)), 0644u) << p;
  EXPECT_EQ(Permissions(Staged(unit)), 0644u);
  // Nothing else, nowhere else.
  size_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(stage_)) {
    if (!e.is_regular_file()) continue;
    ++files;
    EXPECT_EQ(e.path().string().rfind(stage_ + "/usr/local/", 0), 0u) << e.path();
  }
  EXPECT_EQ(files, programs.size() + pages.size() + 1);

  // The installed programs run, and the unit starts the installed server.
  Outcome version = Shell(Staged("bin/vlt-butil") + " --version", stage_);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vlt-butil (Vorlent) ", 0), 0u) << version.out;
  EXPECT_NE(ReadFile(Staged(unit)).find("\nExecStart=/usr/local/bin/vlt-recmgr --foreground\n"),
            std::string::npos)
      << ReadFile(Staged(unit));

  if (Shell("command -v man", stage_).status != 0) GTEST_SKIP() << "man is not installed";
  // Every page renders without a warning, under its own name.
  const char* const titles[] = {"VORLENT(1)", "VLT-BUTIL(1)", "VLT-RECMGR(1)", "VLT.DSC(5)"};
  for (size_t i = 0; i < pages.size(); ++i) {
    Outcome page = Shell("MANWIDTH=80 man --warnings -E UTF-8 -l " + Staged(pages[i]), stage_);
    EXPECT_EQ(page.status, 0) << pages[i];
    EXPECT_EQ(page.err, "") << pages[i];
    EXPECT_NE(page.out.find(titles[i]), std::string::npos) << pages[i];
    EXPECT_NE(page.out.find("NAME"), std::string::npos) << pages[i];
  }
  // man finds the pages by name in the installed tree, as `man vorlent` does after a real install.
  Outcome found =
      Shell("MANPATH=" + stage_ + "/usr/local/share/man man -w vorlent vlt.dsc", stage_);
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out, Staged(pages[0]) + "\n" + Staged(pages[3]) + "\n");

  Outcome uninstall = Make("uninstall");
  ASSERT_EQ(uninstall.status, 0) << uninstall.out << uninstall.err;
  for (const auto& e : std::filesystem::recursive_directory_iterator(stage_)) {
    EXPECT_FALSE(e.is_regular_file()) << e.path() << " is left";
  }
}

}  // namespace
}  // namespace vorlent
