// The real vorlent in a real terminal: tmux runs it over /bin/sh on the demo data, keys are
// typed with send-keys and the screen compared with capture-pane.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/btrieve/samples.h"
#include "tests/e2e/vorlent_fixture.h"

namespace vorlent {
namespace {

TEST(VorlentProgram, WithoutATerminalItCannotGoResident) {
  std::string command = "cd /tmp && env -u VORLENT_HOST_SOCKET " + std::string(VORLENT_BINARY_DIR) +
                        "/vorlent </dev/null 2>/dev/null; echo status=$?";
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  ::pclose(p);
  EXPECT_EQ(out, "Bad DoInit\n\nstatus=1\n");
}

TEST_F(VorlentE2e, GoesResidentWithItsBannerAndTheShellBelow) {
  Start();
  std::vector<std::string> rows = tmux_.Screen();
  ASSERT_GE(rows.size(), 8u);
  EXPECT_TRUE(Has(rows[0], "\xE2\x95\x94"));  // ╔
  EXPECT_TRUE(Has(rows[1], "Vorlent"));
  EXPECT_TRUE(Has(rows[2], "Use ALT-LeftShift-R to PopUp."));
  tmux_.Type("echo hello from the shell");
  EXPECT_TRUE(tmux_.WaitForText("\nhello from the shell"));
}

TEST_F(VorlentE2e, TheBrowserPopsUpOverTheScreenAndEscLeavesItExactlyAsItWas) {
  Start();
  // A screen full of text with characters outside code page 437 and 256-colour text.
  {
    std::ofstream screen(tmux_.directory() + "/screen.txt");
    for (int i = 0; i < 40; ++i) {
      screen << "line " << i << " \xE4\xB8\xAD\xE6\x96\x87 \xC5\x91\xE2\x82\xAC "
             << "\x1b[38;5;" << (16 + i * 5) << "mcolour " << i << "\x1b[48;5;" << (200 + i)
             << "m on \x1b[1mbold\x1b[m \x1b[38;2;10;200;" << i
             << "mtrue\x1b[m plain tail of the line\n";
    }
  }
  tmux_.Type("clear; cat screen.txt");
  ASSERT_TRUE(tmux_.WaitForText("line 39"));
  std::string before = tmux_.WaitForQuiet();

  PopUp();
  std::vector<std::string> names = PageNames();
  std::vector<std::string> sorted = SortedNames();
  ASSERT_EQ(names.size(), 12u);
  EXPECT_EQ(names[0], sorted[0]);
  EXPECT_EQ(names[11], sorted[11]);
  // Around the window the program's text is still there.
  EXPECT_TRUE(Has(tmux_.ScreenText(), "plain tail of the line"));

  CloseBrowser();
  EXPECT_EQ(tmux_.WaitForQuiet(), before);
}

TEST_F(VorlentE2e, MovingThroughTheFileSearchingAndSwitchingViews) {
  Start();
  std::vector<std::string> sorted = SortedNames();
  PopUp();
  tmux_.Keys({"PgDn"});
  ASSERT_TRUE(tmux_.WaitFor([&](const std::string&) {
    std::vector<std::string> n = PageNames();
    return !n.empty() && n[0] == sorted[12];
  }));
  tmux_.Keys({"C-End"});
  ASSERT_TRUE(tmux_.WaitFor([&](const std::string&) {
    std::vector<std::string> n = PageNames();
    return !n.empty() && n.back() == sorted.back();
  }));
  tmux_.Keys({"S"});
  ASSERT_TRUE(tmux_.WaitForText("Search string"));
  tmux_.Type("Meier");
  auto meier =
      std::find_if(sorted.begin(), sorted.end(), [](const std::string& s) { return s >= "Meier"; });
  ASSERT_TRUE(tmux_.WaitFor([&](const std::string&) {
    std::vector<std::string> n = PageNames();
    return !n.empty() && n[0] == *meier;
  }));
  tmux_.Keys({"V"});
  ASSERT_TRUE(tmux_.WaitForText("Customers by number"));
  tmux_.Keys({"Down", "Enter"});
  ASSERT_TRUE(tmux_.WaitFor([](const std::string& s) { return Has(s, "1001  \xE2\x94\x82"); }));
  CloseBrowser();
}

TEST_F(VorlentE2e, ControlSequencesNoKeyboardSendsLeaveThePopUpAnsweringKeys) {
  // Sequences with intermediate bytes, and a CSI cut by a byte that cannot be in one, each
  // sent as a key stroke and then together as a paste.
  Start();
  std::vector<std::string> sorted = SortedNames();
  PopUp();
  const std::string sequences[] = {"\x1b[!A", "\x1b[$A", "\x1b[\xbd&"};
  for (const std::string& s : sequences) tmux_.Bytes(s);
  tmux_.Bytes(sequences[0] + sequences[1] + sequences[2]);
  tmux_.Keys({"PgDn"});
  ASSERT_TRUE(tmux_.WaitFor([&](const std::string&) {
    std::vector<std::string> n = PageNames();
    return !n.empty() && n[0] == sorted[12];
  })) << tmux_.ScreenText();
  CloseBrowser();
  EXPECT_FALSE(Has(tmux_.ScreenText(), "vorlent ended"));
  tmux_.Type("echo still here");
  EXPECT_TRUE(tmux_.WaitForText("\nstill here"));
}

// A real 8.x file of 9,791 data-compressed records: the browser opens on its first record,
// shows its last at Ctrl+End and the first again at Ctrl+Home, as for files of the older
// formats.
// Copies the sample `file` into the session's data directory with a VLT.DSC of one view over
// it: `record_length`, key 0, and the two columns `fields` describes.
void UseSample(const TmuxSession& tmux, const std::string& file, int record_length,
               const std::string& fields) {
  std::ifstream in(btrieve::SamplesDir() + file, std::ios::binary);
  std::ofstream(tmux.directory() + "/" + file, std::ios::binary) << in.rdbuf();
  std::ofstream(tmux.directory() + "/VLT.DSC")
      << "Default view \"1\", views \"1\".\nname \"Sample\" file \"" << file
      << "\" record length \"" << record_length
      << "\" key \"0\"\n"
         "key type \"0\" paste field \"2\" window width \"70\" rows \"10\" fields \"2\"\n"
      << fields;
}

TEST_F(VorlentE2e, TheBrowserOverARealVersion8File) {
  REQUIRE_SAMPLES();
  // Bytes 1..13 of a record (its key's first segment, a byte, the start of the second) and
  // 30 bytes of text from offset 26.
  UseSample(tmux_, "ExchqChk.Dat", 283,
            "  \"Key\" offset \"1\" length \"13\" type \"0\"\n"
            "  \"Text\" offset \"26\" length \"30\" type \"0\"\n");
  Start();
  PopUp();
  ASSERT_TRUE(tmux_.WaitForText("CThis option allows you to des")) << tmux_.ScreenText();
  tmux_.Keys({"C-End"});
  // The last two records hold "MANAGER"; the last one, by key 0, has 01h (a smiling face in
  // code page 437) after its "P".
  auto last_is_shown = [](const std::string& screen) {
    size_t last = screen.rfind("MANAGER");
    if (last == std::string::npos) return false;
    size_t row = screen.rfind('\n', last);
    return screen.substr(row + 1, last - row).find("P\xE2\x98\xBA") != std::string::npos &&
           screen.find("CThis option") == std::string::npos;
  };
  ASSERT_TRUE(tmux_.WaitFor(last_is_shown)) << tmux_.ScreenText();
  tmux_.Keys({"C-Home"});
  ASSERT_TRUE(tmux_.WaitForText("CThis option allows you to des")) << tmux_.ScreenText();
  CloseBrowser();
}

// A real file whose owner name allows no access without it: the record manager answers 51 to
// the Open, and the browser says so.
TEST_F(VorlentE2e, AFileAnOwnerNameProtectsGivesStatus51) {
  REQUIRE_SAMPLES();
  UseSample(tmux_, "F10.DAT", 77,
            "  \"Key\" offset \"1\" length \"6\" type \"0\"\n"
            "  \"Rest\" offset \"7\" length \"30\" type \"0\"\n");
  Start();
  tmux_.Keys({"M-R"});
  EXPECT_TRUE(tmux_.WaitForText("Btrieve error code (51), during Open.")) << tmux_.ScreenText();
}

// What vlt-butil check says of a view is what the pop-up shows: a data file named in another
// case than the file's is not found, and check names the name that exists.
TEST_F(VorlentE2e, CheckSaysWhatThePopUpShowsOfADataFileInAnotherCase) {
  // vlt-butil check in the data directory: its exit status, and what it printed.
  auto check = [&](std::string* said) {
    std::string command =
        "cd '" + tmux_.directory() + "' && " VORLENT_BINARY_DIR "/vlt-butil check 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return -1;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) said->append(buffer, n);
    return WEXITSTATUS(pclose(p));
  };
  std::string demo;
  EXPECT_EQ(check(&demo), 0) << demo;
  EXPECT_EQ(demo, "VLT.DSC: 4 views, the pop-up opens every one\n");
  const std::string dsc = tmux_.directory() + "/VLT.DSC";
  std::string text;
  {
    std::ifstream in(dsc);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  size_t at = text.find("\"CUSTOMER.BTR\"");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 14, "\"customer.btr\"");
  std::ofstream(dsc) << text;
  std::string said;
  EXPECT_EQ(check(&said), 1);
  EXPECT_TRUE(Has(said,
                  "\"customer.btr\" does not exist beside VLT.DSC (\"CUSTOMER.BTR\" differs "
                  "only in case); the pop-up shows \"Btrieve error code (12), during Open.\""))
      << said;
  Start();
  tmux_.Keys({"M-R"});
  EXPECT_TRUE(tmux_.WaitForText("Btrieve error code (12), during Open.")) << tmux_.ScreenText();
}

TEST_F(VorlentE2e, EnterPastesTheHighlightedValueIntoTheShell) {
  Start();
  std::vector<std::string> sorted = SortedNames();
  tmux_.Type("read x; echo \"got[$x]\"");
  PopUp();
  tmux_.Keys({"Down", "Down"});
  tmux_.Keys({"Enter"});
  EXPECT_TRUE(tmux_.WaitForText("got[" + sorted[2] + "]"));
  EXPECT_FALSE(BrowserShown());
}

// The keys sent with the hot key at once, in the read that brings it, are the pop-up's first
// keys: the browser goes to the first page's bottom row and two rows further, and P pastes
// that record into the shell, which gets no other byte of the burst.
TEST_F(VorlentE2e, KeysSentWithTheHotKeyAreThePopUpsFirstKeys) {
  Start();
  std::vector<std::string> sorted = SortedNames();
  PopUp();  // the first pop-up's About window is closed first
  CloseBrowser();
  tmux_.Type("read x; echo \"got[$x]\"");
  tmux_.Keys({"M-R", "C-Home", "End", "Down", "Down", "p"});
  EXPECT_TRUE(tmux_.WaitForText("got[" + sorted[13] + "]")) << tmux_.ScreenText();
  EXPECT_FALSE(BrowserShown());
  // The same as one write of the terminal's bytes.
  tmux_.Type("read x; echo \"again[$x]\"");
  tmux_.Bytes("\x1bR\x1b[1;5H\x1b[F\x1b[Bp");
  EXPECT_TRUE(tmux_.WaitForText("again[" + sorted[12] + "]")) << tmux_.ScreenText();
  EXPECT_FALSE(BrowserShown());
}

TEST_F(VorlentE2e, TerminatedDuringAPopUpItClosesTheBrowserFirst) {
  Start();
  tmux_.Type("echo under the browser; sleep 1; kill -TERM $PPID");
  PopUp();
  ASSERT_TRUE(tmux_.WaitForText("vorlent ended 0"));
  std::string s = tmux_.WaitForQuiet();
  EXPECT_TRUE(Has(s, "\nunder the browser")) << s;
  EXPECT_FALSE(Has(s, kBrowserBar)) << s;
}

TEST_F(VorlentE2e, OutputWrittenDuringAPopUpArrivesAfterIt) {
  Start();
  tmux_.Type("sleep 0.5; echo written while the browser was open");
  PopUp();
  ASSERT_FALSE(tmux_.WaitForText("\nwritten while", 1.0));  // not drawn over the browser
  CloseBrowser();
  EXPECT_TRUE(tmux_.WaitForText("\nwritten while the browser was open"));
}

TEST_F(VorlentE2e, MoreOutputThanAPopUpKeepsIsRepaintedFromTheTracker) {
  Start();
  tmux_.Type("sleep 0.3; seq 1 400000; echo done counting");
  PopUp();
  tmux_.Keys({"Down"});
  // Several megabytes arrive while the browser is open.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  CloseBrowser();
  ASSERT_TRUE(tmux_.WaitForText("\ndone counting"));
  std::string s = tmux_.WaitForQuiet();
  EXPECT_TRUE(Has(s, "399999\n400000\ndone counting")) << s;
  EXPECT_FALSE(Has(s, "\xE2\x95\x94"));  // no frame left over
}

TEST_F(VorlentE2e, ATerminalWithoutColoursGetsTheMonochromeLook) {
  ASSERT_TRUE(tmux_.Start(100, 30, "TERM=vt100"));
  PopUp();
  // No colour anywhere in the browser: monochrome attributes only.
  std::string s = tmux_.ScreenText(true);
  EXPECT_FALSE(std::regex_search(s, std::regex("\x1b\\[([349]|10)[0-7][m;]|\x1b\\[[34]8;")));
  EXPECT_NE(s.find("\x1b[7m"), std::string::npos);  // the highlight bar in reverse
  CloseBrowser();
}

TEST_F(VorlentE2e, ASecondStartPrintsThatItIsLoaded) {
  Start();
  tmux_.Type("./vorlent; echo status=$?");
  ASSERT_TRUE(tmux_.WaitForText("\nstatus="));
  std::string s = tmux_.ScreenText();
  EXPECT_TRUE(
      Has(s, "The Vorlent TSR has already been loaded.\nUse ALT-LeftShift-R to PopUp.\nstatus=1"));
}

TEST_F(VorlentE2e, UnloadingLetsTheHotKeyThrough) {
  Start();
  tmux_.Type("./vorlent /U; echo status=$?");
  ASSERT_TRUE(tmux_.WaitForText("status=1"));
  tmux_.Type("./vorlent; echo second=$?");  // no copy answers any more: this one goes resident
  ASSERT_TRUE(tmux_.WaitForText("Use ALT-LeftShift-R to PopUp."));
  tmux_.Type("./vorlent /U; echo third=$?");
  ASSERT_TRUE(tmux_.WaitForText("third=1"));
  // Both copies gone: the hot key reaches the program in the shell.
  tmux_.Type("cat -v");
  tmux_.Keys({"M-R"});
  EXPECT_TRUE(tmux_.WaitForText("^[R"));
  EXPECT_FALSE(BrowserShown());
  tmux_.Keys({"C-c"});
}

TEST_F(VorlentE2e, TheHotKeyOverAProgramThatNeverPausesIsDropped) {
  Start();
  tmux_.Type("while :; do echo streaming; done");
  ASSERT_TRUE(tmux_.WaitForText("streaming\nstreaming"));
  tmux_.Keys({"M-R"});
  // Eight ticks of 55 ms and the request is gone; it does not come back once output stops.
  EXPECT_FALSE(tmux_.WaitForText(kBrowserBar, 1.0));
  tmux_.Keys({"C-c"});
  tmux_.Type("clear");
  EXPECT_FALSE(tmux_.WaitForText(kBrowserBar, 0.5));
  PopUp();  // an idle shell pops up at once
  CloseBrowser();
}

// Keys sent with a hot key that is dropped are the shell's after all: Ctrl+C stops the loop.
TEST_F(VorlentE2e, KeysSentWithADroppedHotKeyReachTheShell) {
  Start();
  tmux_.Type("while :; do echo streaming; done");
  ASSERT_TRUE(tmux_.WaitForText("streaming\nstreaming"));
  tmux_.Keys({"M-R", "C-c"});
  tmux_.Type("clear; echo stopped");
  EXPECT_TRUE(tmux_.WaitForText("stopped\nvsh$")) << tmux_.ScreenText();
  EXPECT_FALSE(BrowserShown());
}

TEST_F(VorlentE2e, ResizingDuringAndBetweenPopUps) {
  Start();
  tmux_.Type("echo before the resize");
  PopUp();
  tmux_.Resize(120, 40);
  ASSERT_TRUE(tmux_.WaitForText(kBrowserBar));
  CloseBrowser();
  std::string s = tmux_.WaitForQuiet();
  EXPECT_TRUE(Has(tmux_.ScreenText(), "before the resize"));
  tmux_.Type("stty size");
  EXPECT_TRUE(tmux_.WaitForText("40 120"));

  tmux_.Resize(70, 20);  // smaller than the text screen: the hot key is dropped
  tmux_.Type("stty size");
  ASSERT_TRUE(tmux_.WaitForText("20 70"));
  tmux_.Keys({"M-R"});
  EXPECT_FALSE(tmux_.WaitForText(kBrowserBar, 0.5));

  tmux_.Resize(90, 28);
  tmux_.Type("stty size");
  ASSERT_TRUE(tmux_.WaitForText("28 90"));
  PopUp();
  CloseBrowser();
}

TEST_F(VorlentE2e, EndsWithTheShellAndPutsTheTerminalModesBack) {
  struct Case {
    const char* name;
    const char* command;
  } cases[] = {
      {"the shell exits", "exit"},
      {"the shell is killed", "kill -KILL $$"},
      {"the host is told to terminate", "kill -TERM $PPID"},
      {"the host hangs up", "kill -HUP $PPID"},
  };
  for (const Case& c : cases) {
    TmuxSession tmux;
    ASSERT_TRUE(tmux.Start(100, 30)) << c.name;
    // The program leaves the alternate screen, mouse reports, bracketed paste and insert mode
    // switched on.
    tmux.Type("printf '\\033[?1049h\\033[?1000h\\033[?2004h\\033[4h'");
    ASSERT_TRUE(tmux.WaitFor([&](const std::string&) {
      return tmux.Display("#{alternate_on} #{mouse_any_flag} #{insert_flag}") == "1 1 1";
    })) << c.name;
    tmux.Type(c.command);
    EXPECT_TRUE(tmux.WaitForText("vorlent ended 0")) << c.name;
    EXPECT_EQ(tmux.Display("#{alternate_on} #{mouse_any_flag} #{insert_flag}"), "0 0 0") << c.name;
  }
}

}  // namespace
}  // namespace vorlent
