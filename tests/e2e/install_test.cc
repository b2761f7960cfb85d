// make install into a staging folder (DESTDIR) or a user's prefix with this test's build: the
// programs, the man pages where man finds them, the bash completions, the systemd user unit
// naming the installed server where systemd looks for it; make uninstall takes it all away
// again with the folders it made. The installed vorlent, found through PATH, works in the data
// directory it is started in.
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

#include "tests/e2e/shell_command.h"
#include "tests/e2e/vorlent_fixture.h"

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
  r.status = testing::RunShellCommand(full, &r.out);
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
  // make TARGET of this test's build; into the staging folder under /usr/local unless `prefix`
  // is given, which is then installed into without DESTDIR.
  Outcome Make(const std::string& target, const std::string& prefix = "",
               const std::string& more = "") {
    std::string where =
        prefix.empty() ? " PREFIX=/usr/local DESTDIR=" + stage_ : " PREFIX=" + prefix;
    return Shell("make -C " VORLENT_SOURCE_DIR " " + target + " INSTALL_BUILD=" VORLENT_BINARY_DIR +
                     where + " " + more,
                 stage_);
  }
  std::string Staged(const std::string& path) const { return stage_ + "/usr/local/" + path; }
  // Every regular file under the staging folder, relative to it.
  std::vector<std::string> FilesLeft() const {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(stage_)) {
      if (e.is_regular_file()) files.push_back(e.path().string().substr(stage_.size()));
    }
    return files;
  }

  std::string stage_;
};

const std::vector<std::string> kPrograms = {"bin/vorlent", "bin/vlt-butil", "bin/vlt-recmgr"};
const std::vector<std::string> kPages = {"share/man/man1/vorlent.1", "share/man/man1/vlt-butil.1",
                                         "share/man/man1/vlt-recmgr.1", "share/man/man5/vlt.dsc.5",
                                         "share/man/man5/vorlent.conf.5"};
const std::vector<std::string> kCompletions = {"share/bash-completion/completions/vlt-butil",
                                               "share/bash-completion/completions/vlt-recmgr"};

TEST_F(Install, LaysOutTheFilesAndUninstallRemovesThem) {
  Outcome install = Make("install-files");
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  const std::string unit = "lib/systemd/user/vlt-recmgr.service";
  for (const std::string& p : kPrograms) EXPECT_EQ(Permissions(Staged(p)), 0755u) << p;
  for (const std::string& p : kPages) EXPECT_EQ(Permissions(Staged(p)), 0644u) << p;
  for (const std::string& p : kCompletions) EXPECT_EQ(Permissions(Staged(p)), 0644u) << p;
  EXPECT_EQ(Permissions(Staged(unit)), 0644u);
  // The record of the folders the install made: all of them, from the prefix down.
  std::string record = ReadFile(Staged("share/vorlent/installed-folders"));
  for (const char* folder : {"/usr/local\n", "/usr/local/bin\n", "/usr/local/lib/systemd/user\n",
                             "/usr/local/share/bash-completion/completions\n"}) {
    EXPECT_NE(record.find(folder), std::string::npos) << folder << " in " << record;
  }
  // Nothing else, nowhere else.
  std::vector<std::string> files = FilesLeft();
  for (const std::string& f : files) EXPECT_EQ(f.rfind("/usr/local/", 0), 0u) << f;
  EXPECT_EQ(files.size(), kPrograms.size() + kPages.size() + kCompletions.size() + 2);

  // The installed programs run, and the unit starts the installed server.
  Outcome version = Shell(Staged("bin/vlt-butil") + " --version", stage_);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vlt-butil (Vorlent) ", 0), 0u) << version.out;
  EXPECT_NE(ReadFile(Staged(unit)).find("\nExecStart=/usr/local/bin/vlt-recmgr --foreground\n"),
            std::string::npos)
      << ReadFile(Staged(unit));

  if (Shell("command -v man", stage_).status == 0) {
    // Every page renders without a warning, under its own name.
    const char* const titles[] = {"VORLENT(1)", "VLT-BUTIL(1)", "VLT-RECMGR(1)", "VLT.DSC(5)",
                                  "VORLENT.CONF(5)"};
    for (size_t i = 0; i < kPages.size(); ++i) {
      Outcome page = Shell("MANWIDTH=80 man --warnings -E UTF-8 -l " + Staged(kPages[i]), stage_);
      EXPECT_EQ(page.status, 0) << kPages[i];
      EXPECT_EQ(page.err, "") << kPages[i];
      EXPECT_NE(page.out.find(titles[i]), std::string::npos) << kPages[i];
      EXPECT_NE(page.out.find("NAME"), std::string::npos) << kPages[i];
    }
    // man finds the pages by name in the installed tree, as `man vorlent` does after a real
    // install.
    Outcome found =
        Shell("MANPATH=" + stage_ + "/usr/local/share/man man -w vorlent vlt.dsc", stage_);
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out, Staged(kPages[0]) + "\n" + Staged(kPages[3]) + "\n");
  }

  Outcome uninstall = Make("uninstall");
  ASSERT_EQ(uninstall.status, 0) << uninstall.out << uninstall.err;
  for (const std::string& f : FilesLeft()) ADD_FAILURE() << f << " is left";
  // The folders it made went with the files.
  EXPECT_FALSE(std::filesystem::exists(stage_ + "/usr/local")) << "an empty folder is left";
}

// Uninstall takes away the folders the install made, also after a second install over the
// first, and none that were there before, even empty ones, nor a folder that now holds
// someone else's file.
TEST_F(Install, UninstallRemovesOnlyTheEmptyFoldersItMade) {
  namespace fs = std::filesystem;
  fs::create_directories(Staged("bin"));
  fs::create_directories(Staged("share/man/man1"));
  for (int round = 0; round < 2; ++round) {
    Outcome install = Make("install-files");
    ASSERT_EQ(install.status, 0) << install.out << install.err;
  }
  std::ofstream(Staged("share/man/man5/other.5")) << ".TH OTHER 5\n";
  Outcome uninstall = Make("uninstall");
  ASSERT_EQ(uninstall.status, 0) << uninstall.out << uninstall.err;
  EXPECT_EQ(FilesLeft(), std::vector<std::string>{"/usr/local/share/man/man5/other.5"});
  EXPECT_TRUE(fs::is_directory(Staged("bin")));
  EXPECT_TRUE(fs::is_directory(Staged("share/man/man1")));
  EXPECT_FALSE(fs::exists(Staged("lib")));
  EXPECT_FALSE(fs::exists(Staged("share/bash-completion")));
  EXPECT_FALSE(fs::exists(Staged("share/vorlent")));
}

// A user's own prefix: the unit goes where systemd looks for that user's units.
TEST_F(Install, AUsersPrefixPutsTheUnitWhereSystemdLooksForTheUsersUnits) {
  namespace fs = std::filesystem;
  std::string prefix = stage_ + "/home/.local";
  for (const std::string& given : {prefix, prefix + "/"}) {
    Outcome install = Make("install-files", given);
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    std::string unit = prefix + "/share/systemd/user/vlt-recmgr.service";
    EXPECT_EQ(Permissions(unit), 0644u) << given;
    EXPECT_NE(ReadFile(unit).find("\nExecStart=" + prefix + "/bin/vlt-recmgr --foreground\n"),
              std::string::npos)
        << ReadFile(unit);
    EXPECT_FALSE(fs::exists(prefix + "/lib")) << given;
    Outcome uninstall = Make("uninstall", given);
    ASSERT_EQ(uninstall.status, 0) << uninstall.out << uninstall.err;
    EXPECT_FALSE(fs::exists(prefix)) << given;
  }
}

bool HasDebugInfo(const std::string& program) {
  std::string sections = Shell("readelf -S " + program, "/tmp").out;
  return sections.find(".debug_info") != std::string::npos;
}

TEST_F(Install, StrippedProgramsHaveNoDebuggingInformationAndStillRun) {
  if (Shell("command -v readelf", stage_).status != 0) GTEST_SKIP() << "readelf is missing";
  if (!HasDebugInfo(VORLENT_BINARY_DIR "/vlt-butil")) GTEST_SKIP() << "a build without it";
  Outcome install = Make("install-files", "", "STRIP_FLAG=--strip");
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  for (const std::string& p : kPrograms) EXPECT_FALSE(HasDebugInfo(Staged(p))) << p;
  Outcome version = Shell(Staged("bin/vorlent") + " --version", stage_);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vorlent (Vorlent) ", 0), 0u) << version.out;
}

// What bash completes on each command line with the installed completions.
TEST_F(Install, BashCompletesTheToolsCommandsOptionsAndFiles) {
  Outcome install = Make("install-files");
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  std::string files = stage_ + "/files";
  std::filesystem::create_directories(files);
  for (const char* name : {"CUST.DAT", "CUSTOMERS.DSC", "OTHER.DAT"}) {
    std::ofstream(files + "/" + name) << "x";
  }
  struct Case {
    std::string line;  // up to the cursor; its last word is completed
    std::string expected;
  } cases[] = {
      {"vlt-butil ", "check create dsc index load save stat"},
      {"vlt-butil s", "save stat"},
      {"vlt-butil --v", "--version"},
      {"vlt-butil create NEW.DAT --rec", "--record-length"},
      {"vlt-butil save F.DAT --enc", "--encoding"},
      {"vlt-butil save F.DAT --encoding UT", "UTF-8"},
      {"vlt-butil stat " + files + "/CU", files + "/CUST.DAT " + files + "/CUSTOMERS.DSC"},
      {"vlt-butil load F.DAT --csv --dsc " + files + "/CUSTO", files + "/CUSTOMERS.DSC"},
      {"vlt-butil dsc F.DAT --key ", ""},
      {"vlt-butil stat -- " + files + "/O", files + "/OTHER.DAT"},
      {"vlt-recmgr --all", "--allow-group"},
      {"vlt-recmgr --d", "--daemon"},
      {"vlt-recmgr --socket " + files + "/OT", files + "/OTHER.DAT"},
      {"vlt-recmgr --allow-group roo", "root"},
      {"vlt-recmgr --max-clients ", ""},
  };
  std::string script = stage_ + "/complete.sh";
  std::ofstream(script)
      << "source " << Staged(kCompletions[0]) << "\nsource " << Staged(kCompletions[1]) << "\n"
      << "read -r -a COMP_WORDS <<<\"$1\"\n"
      << "[[ $1 == *' ' ]] && COMP_WORDS+=('')\n"
      << "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
      << "complete -p \"${COMP_WORDS[0]}\" >/dev/null || exit 3\n"
      << "f=$(complete -p \"${COMP_WORDS[0]}\" | sed 's/.*-F \\([^ ]*\\).*/\\1/')\n"
      << "$f\n"
      << "printf '%s\\n' \"${COMPREPLY[@]}\" | sort | paste -sd ' '\n";
  for (const Case& c : cases) {
    Outcome got = Shell("bash " + script + " \"" + c.line + "\"", stage_);
    EXPECT_EQ(got.status, 0) << c.line << got.err;
    std::string words = got.out;
    while (!words.empty() && words.back() == '\n') words.pop_back();
    EXPECT_EQ(words, c.expected) << c.line;
  }
}

// The installed vorlent, found through PATH, started in a data directory: it reads VLT.DSC
// from there and browses its files.
TEST_F(Install, TheInstalledVorlentFoundThroughPathWorksInTheFolderItIsStartedIn) {
  if (testing::TmuxSession::TmuxPath().empty()) GTEST_SKIP() << "tmux is not installed";
  Outcome install = Make("install-files");
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  testing::TmuxSession tmux;
  ASSERT_FALSE(tmux.directory().empty()) << "the demo data could not be made";
  // Only the installed program is there to be found.
  std::filesystem::remove(tmux.directory() + "/vorlent");
  ASSERT_TRUE(tmux.Start(100, 30, "PATH=" + Staged("bin") + ":/usr/bin:/bin", "vorlent"))
      << tmux.ScreenText();
  tmux.Keys({"M-R"});
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) {
    return Has(s, kBrowserBar) || Has(s, "Error reading description file.");
  })) << tmux.ScreenText();
  EXPECT_FALSE(Has(tmux.WaitForQuiet(200), "Error reading description file.")) << tmux.ScreenText();
  EXPECT_TRUE(Has(tmux.ScreenText(), kBrowserBar)) << tmux.ScreenText();
  EXPECT_TRUE(Has(tmux.ScreenText(), SortedNames().front())) << tmux.ScreenText();
}

}  // namespace
}  // namespace vorlent
