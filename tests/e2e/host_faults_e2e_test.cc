// The host never takes the user's session down, in the real terminal: keys typed ahead of a
// pop-up's end reach the shell, output written during a pop-up all reaches the terminal, the
// shell ending during a pop-up ends the host, and a host killed by a fault leaves the terminal
// usable and no socket behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/vorlent_fixture.h"

namespace vorlent {
namespace {

class HostFaultsE2e : public VorlentE2e {
 protected:
  // The numbers 1..`last`, printed `width` digits wide, must all be in the terminal's history in
  // order. With `repaint`, the screen repainted after the replay may show the last of them a
  // second time.
  void ExpectEveryLine(int last, size_t width, bool repaint = false) {
    int next = 1;
    for (std::string line : tmux_.History()) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      if (line.size() != width || line.find_first_not_of("0123456789") != std::string::npos)
        continue;
      int n = std::stoi(line.substr(line.size() > 9 ? line.size() - 9 : 0));
      if (n == next) {
        ++next;
      } else if (!repaint || n > next) {
        ADD_FAILURE() << "line " << next << " missing or out of order, found " << line;
        return;
      }
    }
    EXPECT_EQ(next, last + 1) << "lines after " << next - 1 << " never reached the terminal";
  }
  // The path of the host's socket, as its shell knows it.
  std::string HostSocket() {
    tmux_.Type("echo \"sock=[$VORLENT_HOST_SOCKET]\"");
    if (!tmux_.WaitForText("\nsock=[/")) return "";
    std::string screen = tmux_.ScreenText();
    size_t at = screen.find("\nsock=[/") + 7;
    return screen.substr(at, screen.find(']', at) - at);
  }
};

TEST_F(HostFaultsE2e, KeysTypedAfterTheClosingKeyReachTheShell) {
  Start();
  PopUp();
  // 'e' leaves the browser; the rest of the same read is for the shell.
  tmux_.Keys({"eecho typed ahead"});
  ASSERT_TRUE(tmux_.WaitFor([](const std::string& s) { return !Has(s, kBrowserBar); }));
  tmux_.Keys({"Enter"});
  EXPECT_TRUE(tmux_.WaitForText("\ntyped ahead")) << tmux_.ScreenText();
}

TEST_F(HostFaultsE2e, KeysTypedAfterThePasteKeyFollowThePaste) {
  Start();
  std::vector<std::string> sorted = SortedNames();
  // The paste ends in one Enter: the typed-ahead word is the next line read.
  tmux_.Type("read x; read y; echo \"got[$x][$y]\"");
  PopUp();
  tmux_.Keys({"Down", "Down"});
  tmux_.Keys({"Enter", "second"});
  ASSERT_TRUE(tmux_.WaitFor([](const std::string& s) { return !Has(s, kBrowserBar); }));
  tmux_.Keys({"Enter"});
  EXPECT_TRUE(tmux_.WaitForText("got[" + sorted[2] + "][second]")) << tmux_.ScreenText();
}

TEST_F(HostFaultsE2e, OutputBeyondAMegabyteDuringAPopUpAllReachesTheTerminal) {
  Start();
  // 25,000 lines of 46 bytes: more than the memory a pop-up keeps.
  tmux_.Type("sleep 0.3; seq -f '%045g' 1 25000; echo done counting");
  PopUp();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  CloseBrowser();
  ASSERT_TRUE(tmux_.WaitForText("\ndone counting", 20));
  tmux_.WaitForQuiet();
  ExpectEveryLine(25000, 45);
}

TEST_F(HostFaultsE2e, OutputDuringAPopUpWithAResizeAllArrivesAndTheScreenIsRight) {
  Start();
  tmux_.Type("sleep 0.3; seq -f '%06g' 1 5000; echo done counting");
  PopUp();
  tmux_.Resize(120, 40);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  CloseBrowser();
  ASSERT_TRUE(tmux_.WaitForText("\ndone counting"));
  std::string s = tmux_.WaitForQuiet();
  EXPECT_TRUE(Has(s, "004999\n005000\ndone counting\nvsh$")) << s;
  EXPECT_FALSE(Has(s, "\xE2\x95\x94")) << s;  // no frame left over
  ExpectEveryLine(5000, 6, true);
}

TEST_F(HostFaultsE2e, TheShellEndingDuringAPopUpEndsTheHostAtOnce) {
  Start();
  tmux_.Type("sleep 1; exit");
  PopUp();
  // The browser stays open, untouched: the shell's end alone closes it.
  EXPECT_TRUE(tmux_.WaitForText("vorlent ended 0", 5)) << tmux_.ScreenText();
  std::string s = tmux_.WaitForQuiet();
  EXPECT_FALSE(Has(s, kBrowserBar)) << s;
  EXPECT_TRUE(Has(s, "terminal cooked")) << s;
  EXPECT_EQ(tmux_.Display("#{cursor_flag}"), "1");
}

TEST_F(HostFaultsE2e, AHostKilledByAFaultPutsTheTerminalBackAndRemovesItsSocket) {
  Start();
  std::string socket = HostSocket();
  ASSERT_TRUE(std::filesystem::exists(socket)) << socket;
  // The program switched modes, and the cursor is hidden.
  tmux_.Type("printf '\\033[?1049h\\033[?1000h\\033[?2004h\\033[?25l'");
  ASSERT_TRUE(tmux_.WaitFor([&](const std::string&) {
    return tmux_.Display("#{alternate_on} #{mouse_any_flag} #{cursor_flag}") == "1 1 0";
  }));
  tmux_.Type("kill -SEGV $PPID");
  ASSERT_TRUE(tmux_.WaitForText("vorlent ended 139")) << tmux_.ScreenText();
  EXPECT_TRUE(tmux_.WaitForText("terminal cooked")) << tmux_.ScreenText();
  EXPECT_EQ(tmux_.Display("#{alternate_on} #{mouse_any_flag} #{cursor_flag}"), "0 0 1");
  EXPECT_FALSE(std::filesystem::exists(socket)) << socket;
}

TEST_F(HostFaultsE2e, TheNextStartRemovesTheSocketOfACopyKilledOutright) {
  Start();
  std::string dir = std::filesystem::path(HostSocket()).parent_path();
  ASSERT_FALSE(dir.empty());
  // What `kill -9` leaves: the socket of a process that is gone.
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  std::string stale = dir + "/host-" + std::to_string(gone);
  { std::ofstream(stale) << ""; }
  ASSERT_TRUE(std::filesystem::exists(stale));
  testing::TmuxSession next;
  ASSERT_TRUE(next.Start(100, 30)) << next.ScreenText();
  EXPECT_FALSE(std::filesystem::exists(stale)) << stale;
}

}  // namespace
}  // namespace vorlent
