// The user's vorlent.conf through the real program: a hot key chosen there pops the browser up
// and the described one no longer does; without the file the described key works as ever; a
// bad line is told on standard error with its file and line before the banner.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/vorlent_fixture.h"

namespace vorlent {
namespace {

class UserSettingsE2e : public VorlentE2e {
 protected:
  // Writes `text` as the session's vorlent.conf.
  void WriteSettings(const std::string& text) {
    std::string dir = tmux_.directory() + "/config";
    ::mkdir(dir.c_str(), 0700);
    ::mkdir((dir + "/vorlent").c_str(), 0700);
    std::ofstream(dir + "/vorlent/vorlent.conf") << text;
  }
  // Sends `key`, then checks that no browser came and the shell still answers.
  void KeyGoesToTheShell(const std::string& key) {
    tmux_.Keys({key});
    tmux_.WaitForQuiet(300);
    EXPECT_FALSE(BrowserShown()) << key << "\n" << tmux_.ScreenText();
    tmux_.Keys({"C-u"});  // the key's bytes on the shell's line go again
    tmux_.Type("echo the shell took " + key);
    EXPECT_TRUE(tmux_.WaitForText("\nthe shell took " + key)) << tmux_.ScreenText();
  }
  void PopUpWith(const std::string& key) {
    tmux_.Keys({key});
    ASSERT_TRUE(tmux_.WaitForText(kBrowserBar)) << key << "\n" << tmux_.ScreenText();
    if (Has(tmux_.WaitForQuiet(200), "About Vorlent")) {
      tmux_.Keys({"Escape"});
      ASSERT_TRUE(tmux_.WaitFor([](const std::string& s) { return !Has(s, "About Vorlent"); }));
    }
    EXPECT_FALSE(PageNames().empty());
    CloseBrowser();
  }
};

TEST_F(UserSettingsE2e, AChosenHotKeyPopsUpAndTheDescribedOneNoLonger) {
  WriteSettings("# the pop-up on F7\nhot-key = f7\n");
  Start();
  EXPECT_TRUE(Has(tmux_.Screen()[2], "Use F7 to PopUp.")) << tmux_.ScreenText();
  KeyGoesToTheShell("M-R");
  PopUpWith("F7");
}

TEST_F(UserSettingsE2e, WithoutTheFileTheDescribedHotKeyWorksAsEver) {
  Start();
  EXPECT_TRUE(Has(tmux_.Screen()[2], "Use ALT-LeftShift-R to PopUp.")) << tmux_.ScreenText();
  KeyGoesToTheShell("F7");
  PopUpWith("M-R");
}

TEST_F(UserSettingsE2e, ABadLineIsToldWithFileAndLineBeforeTheBanner) {
  WriteSettings("paste-trim = yes\nhot-key = ctrl+c\n");
  std::string errors = tmux_.directory() + "/errors.txt";
  ASSERT_TRUE(tmux_.Start(100, 30, "", "./vorlent 2>" + errors)) << tmux_.ScreenText();
  std::ifstream in(errors);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(
      text.rfind(tmux_.directory() + "/config/vorlent/vorlent.conf:2: hot-key: \"ctrl+c\"", 0), 0u)
      << text;
  // The setting kept its default.
  EXPECT_TRUE(Has(tmux_.Screen()[2], "Use ALT-LeftShift-R to PopUp."));
  PopUpWith("M-R");
}

}  // namespace
}  // namespace vorlent

namespace vorlent {
namespace {

// The shell reads a line as it stands; the browser pastes its third record into it.
class PasteE2e : public UserSettingsE2e {
 protected:
  void PasteThirdRecord() {
    Start();
    tmux_.Type("IFS= read -r x; echo \"got[$x]\"");
    PopUpWith("M-R");  // the first pop-up's About window is closed first
    tmux_.Keys({"M-R"});
    ASSERT_TRUE(tmux_.WaitForText(kBrowserBar));
    tmux_.Keys({"Down", "Down", "Enter"});
    ASSERT_TRUE(tmux_.WaitFor([](const std::string& s) { return !Has(s, kBrowserBar); }));
  }
  std::string third_ = SortedNames()[2];
};

TEST_F(PasteE2e, WithoutSettingsTheValueComesWithItsBlanksAndEnter) {
  PasteThirdRecord();
  EXPECT_TRUE(tmux_.WaitForText("got[" + third_ + " ")) << tmux_.ScreenText();
}

// The value typed without its trailing blanks and without Enter: what is typed next joins it.
TEST_F(PasteE2e, PasteOptionsLeaveOutTheBlanksAndTheEnter) {
  WriteSettings("paste-trim = yes\npaste-enter = no\n");
  PasteThirdRecord();
  tmux_.WaitForQuiet(300);
  EXPECT_FALSE(Has(tmux_.ScreenText(), "\ngot[")) << "no Enter after the value";
  tmux_.Type("!");
  EXPECT_TRUE(tmux_.WaitForText("got[" + third_ + "!]")) << tmux_.ScreenText();
}

}  // namespace
}  // namespace vorlent

namespace vorlent {
namespace {

class TypedFieldsE2e : public UserSettingsE2e {
 protected:
  // The customers' numbers, lowest first.
  static std::vector<std::string> SortedNumbers() {
    std::ifstream in(std::string(VORLENT_SOURCE_DIR) + "/examples/customers.csv");
    std::vector<int> numbers;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) numbers.push_back(std::atoi(line.c_str()));
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::string> out;
    for (int n : numbers) out.push_back(std::to_string(n));
    return out;
  }
  void PopUpOverNumbers() {
    std::ofstream(tmux_.directory() + "/VLT.DSC") << kCustomersByNumberView;
    Start();
    PopUp();
  }
  // The row of the page that holds `name`, or "".
  std::string RowWith(const std::string& name) const {
    for (const std::string& row : tmux_.Screen()) {
      if (Has(row, name)) return row;
    }
    return "";
  }
};

// Chosen, the integer shows as its number, S reads the typed text as a number, and the paste
// is the number's text: the shell reads the record that the search found.
TEST_F(TypedFieldsE2e, ChosenANumberShowsIsSearchedAndPastedAsItsValue) {
  WriteSettings("typed-fields = yes\n");
  std::ofstream(tmux_.directory() + "/VLT.DSC") << kCustomersByNumberView;
  Start();
  tmux_.Type("IFS= read -r x; echo \"got[$x]\"");
  PopUp();
  EXPECT_TRUE(Has(RowWith("Keller, Elif"), "1001")) << tmux_.ScreenText();
  const std::string last = SortedNumbers().back();
  tmux_.Keys({"S"});
  tmux_.WaitForQuiet(200);
  tmux_.Type(last);
  tmux_.WaitForQuiet(200);
  tmux_.Keys({"Enter"});
  EXPECT_TRUE(tmux_.WaitForText("got[" + last + "]")) << tmux_.ScreenText();
}

// Without the file the same view shows the number's column blank, as described.
TEST_F(TypedFieldsE2e, WithoutTheFileANumberColumnStaysBlank) {
  PopUpOverNumbers();
  const std::string row = RowWith("Keller, Elif");
  ASSERT_FALSE(row.empty()) << tmux_.ScreenText();
  EXPECT_FALSE(Has(row, "1001")) << row;
  CloseBrowser();
}

}  // namespace
}  // namespace vorlent
