// The About and Help windows: their rows, colours and texts, the Help window's scrolling, and
// the screen given back by every information window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/video.h"
#include "tests/support/window_test_pc.h"
#include "windows/info_windows.h"

namespace vorlent::testing {
namespace {

// The window shows ten of these 23 lines at a time, so the last possible first line is index 13.
// ShownTop's loop bound and the expected tops in the scrolling tests rest on that count. The texts
// are compared character by character, spaces included.
const char* const kHelpLines[] = {
    " Arrow Up - scrolls highlight bar up one line",
    " Arrow Down - scrolls highlight bar down one line",
    " Arrow Left - scrolls screen one character to the left",
    " Arrow Right - scrolls screen one character to the right",
    " Page Up - scrolls records up one page",
    " Page Down - scrolls records down one page",
    " Home - moves highlight bar to top of the screen",
    " End  - moves highlight bar to bottom of the screen",
    " Control + Home - displays screen starting from first record",
    " Control + End - displays screen ending with the last record",
    " Shift + Arrrow Left  - scrolls 10 characters to the left",
    " Shift + Arrow Right   - scrolls 10 characters to the right",
    " Control + Arrow Left  - displays left most part of screen",
    " Control + Arrow Right - displays right most part of screen",
    " E - returns system to point just before hot key",
    " Esc - returns system to point before hot key",
    " P - pastes keyboard buffer with paste value",
    " Enter - pastes keyboard buffer with paste value",
    " V - displays views",
    " S - prompts for field to search index on",
    " U - unloads Vorlent from memory",
    " A - displays Vorlent info screen",
    " H - displays this help screen",
};

std::string Padded(const char* text, size_t width) {
  std::string s(text);
  // The resize also cuts a text longer than the width, so a width given too small would shorten
  // the expected text rather than fail here.
  s.resize(width, ' ');
  return s;
}

// The index of the first help line that photograph `photo` shows in rows 8 to 17, checking that
// the ten rows hold ten consecutive lines, each padded to 61 characters.
int ShownTop(const WindowTestPc& pc, int photo) {
  // At 13 the last line looked up below is 13 + 9 = 22, the end of the table; a higher bound would
  // read past it.
  for (int top = 0; top <= 13; ++top) {
    if (pc.Text(photo, 8, 9, 69) != Padded(kHelpLines[top], 61)) continue;
    for (int i = 1; i < 10; ++i) {
      // The top is settled by row 8 alone. A wrong row below it is reported here, while the
      // function still returns the top it found.
      EXPECT_EQ(pc.Text(photo, 8 + i, 9, 69), Padded(kHelpLines[top + i], 61));
    }
    return top;
  }
  // ADD_FAILURE does not leave the function, hence the return of -1, a value that no caller
  // expects as a top.
  ADD_FAILURE() << "no help page in row 8: " << pc.Text(photo, 8, 9, 69);
  return -1;
}

TEST(AboutWindow, ShowsNameVersionAndCredits) {
  WindowTestPc pc;
  // A photograph belongs to each key: photo 0 is the window before any key has acted, photo 1 the
  // window after 'a', photo 2 the window after Enter. Esc closes it, so there is no fourth.
  pc.PushKeys({'a', keys::kEnter, keys::kEsc});
  ShowAbout();
  ASSERT_EQ(pc.photo_count(), 3);
  EXPECT_EQ(pc.Text(0, 7, 20, 59), "\xC9" + std::string(38, '\xCD') + "\xBB");
  // Centring rounds down on the left: 13 characters in 38 columns leave 25 spare, 12 before the
  // title and 13 after it, so it starts at column 21 + 12 = 33, where its colour is checked below.
  EXPECT_EQ(pc.Text(0, 8, 21, 58), std::string(12, ' ') + Padded("About Vorlent", 26));
  EXPECT_EQ(pc.Text(0, 9, 20, 59), "\xCC" + std::string(38, '\xCD') + "\xB9");
  EXPECT_EQ(pc.Text(0, 10, 21, 58), std::string(15, ' ') + Padded("Vorlent", 23));
  EXPECT_EQ(pc.Text(0, 11, 21, 58), std::string(13, ' ') + Padded("Version 1.0", 25));
  for (int row : {12, 13}) {
    std::string credit = pc.Text(0, row, 21, 58);
    size_t first = credit.find_first_not_of(' ');
    size_t last = credit.find_last_not_of(' ');
    // Without this stop a blank row would carry npos into the subtraction below and compare
    // meaningless numbers.
    ASSERT_NE(first, std::string::npos) << "row " << row;
    // `first` is the number of blanks on the left and 37 - last the number on the right. The two
    // checks together allow the right side to be equal or one larger: a 13-character text gives 12
    // and 37 - 24 = 13.
    EXPECT_LE(first, 37 - last) << "centred, spare column to the right: row " << row;
    EXPECT_GE(first + 1, 37 - last) << "row " << row;
  }
  EXPECT_EQ(pc.Text(0, 14, 21, 58), std::string(38, ' '));
  EXPECT_EQ(pc.Text(0, 15, 21, 58), std::string(38, ' '));
  EXPECT_EQ(pc.Attributes(0, 8, 33, 45), Attrs(13, 0x1E));
  EXPECT_EQ(pc.Attributes(0, 9, 20, 59), Attrs(40, 0x1F));
  EXPECT_EQ(pc.Attributes(0, 10, 21, 58), Attrs(38, 0x1F));
  // Neither the letter nor Enter may alter or close the window.
  EXPECT_EQ(pc.Photo(1), pc.Photo(0));
  EXPECT_EQ(pc.Photo(2), pc.Photo(0));
  EXPECT_EQ(pc.pause_length(0), 40);
}

TEST(HelpWindow, TitleSeparatorAndColours) {
  struct Case {
    Adapter adapter;
    int title, separator, body;
  } cases[] = {{Adapter::kVga, 0x1E, 0x1F, 0x1F}, {Adapter::kMonochrome, 0x07, 0x07, 0x07}};
  for (const Case& c : cases) {
    // A fresh machine for each adapter, so photographs and pauses are counted from 0 again.
    WindowTestPc pc(c.adapter);
    pc.PushKey(keys::kEsc);
    ShowHelp();
    EXPECT_EQ(pc.Text(0, 5, 8, 71), "\xC9" + std::string(62, '\xCD') + "\xBB");
    // The inside is 62 columns wide, 9 to 70: 25 blanks, the 12 characters of the title and 25
    // blanks more. The title therefore covers columns 34 to 45.
    EXPECT_EQ(pc.Text(0, 6, 9, 70), std::string(25, ' ') + Padded("Vorlent Help", 37));
    EXPECT_EQ(pc.Text(0, 7, 8, 71), "\xCC" + std::string(62, '\xCD') + "\xB9");
    EXPECT_EQ(pc.Attributes(0, 6, 34, 45), Attrs(12, c.title));
    EXPECT_EQ(pc.Attributes(0, 7, 8, 71), Attrs(64, c.separator));
    EXPECT_EQ(pc.Attributes(0, 12, 9, 69), Attrs(61, c.body));
    // The ten text rows are 8 to 17, which puts the bottom border in row 18.
    EXPECT_EQ(pc.Text(0, 18, 8, 71), "\xC8" + std::string(62, '\xCD') + "\xBC");
    EXPECT_EQ(ShownTop(pc, 0), 0);
    if (c.adapter == Adapter::kVga) {
      EXPECT_EQ(pc.pause_length(0), 30);
    }
  }
}

// The table pins down the arithmetic: an arrow moves by 1, a page by 10, and the result is held
// within 0 to 13. Page Down twice would reach 20 and stops at 13; Page Up from there gives 3, not
// 0 or 10, so the clamped position is the one kept.
TEST(HelpWindow, ScrollsAndClampsByEveryKey) {
  constexpr int kCtrlHome = keys::kCtrlHome;
  struct Case {
    const char* name;
    std::vector<int> keys;
    int top;  // first line shown after the keys
  } cases[] = {
      {"nothing pressed", {}, 0},
      {"Up at the top", {keys::kUp}, 0},
      {"Page Up at the top", {keys::kPgUp}, 0},
      {"Down", {keys::kDown}, 1},
      {"Down Down Up", {keys::kDown, keys::kDown, keys::kUp}, 1},
      {"Page Down", {keys::kPgDn}, 10},
      {"Page Down twice", {keys::kPgDn, keys::kPgDn}, 13},
      {"Page Down then Page Up", {keys::kPgDn, keys::kPgUp}, 0},
      {"Page Down then Up", {keys::kPgDn, keys::kUp}, 9},
      {"End", {keys::kEnd}, 13},
      {"Down at the last page", {keys::kEnd, keys::kDown}, 13},
      {"Page Down at the last page", {keys::kEnd, keys::kPgDn}, 13},
      {"End then Page Up", {keys::kEnd, keys::kPgUp}, 3},
      {"End then Home", {keys::kEnd, keys::kHome}, 0},
      {"letters and other keys", {keys::kDown, 'j', 'k', 'd', 'u', kCtrlHome, keys::kEnter}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowTestPc pc;
    for (int k : c.keys) pc.PushKey(k);
    // Esc comes last in each case because it is the key that makes ShowHelp return.
    pc.PushKey(keys::kEsc);
    ShowHelp();
    // One photograph for each key of the case and one more before the first key acts. The last one
    // thus shows the window after all the case's keys, just before Esc.
    ASSERT_EQ(pc.photo_count(), static_cast<int>(c.keys.size()) + 1);
    EXPECT_EQ(ShownTop(pc, pc.photo_count() - 1), c.top);
    EXPECT_FALSE(pc.starved());
  }
}

TEST(HelpWindow, LowercaseLettersChangeNothing) {
  WindowTestPc pc;
  pc.PushKeys({keys::kPgDn, 'h', 'e', 'a', 'z', keys::kEsc});
  ShowHelp();
  ASSERT_EQ(pc.photo_count(), 6);
  // Photo 1 is the window after Page Down; photos 2 to 5 follow the four letters.
  for (int i = 2; i < 6; ++i) EXPECT_EQ(pc.Photo(i), pc.Photo(1)) << "after key " << i;
}

TEST(InfoWindows, ScreenUnderTheWindowAndItsShadowComesBack) {
  struct Case {
    const char* name;
    // A plain function pointer takes ShowAbout and ShowHelp directly; the error cases are lambdas
    // without captures, which convert to it.
    void (*show)();
    Adapter adapter;
  } cases[] = {
      {"error", [] { ShowErrorMessage("Btrieve is not loaded."); }, Adapter::kVga},
      {"long error", [] { ShowErrorMessage(std::string(75, 'e').c_str()); }, Adapter::kVga},
      {"about", ShowAbout, Adapter::kVga},
      {"help", ShowHelp, Adapter::kVga},
      {"help, monochrome", ShowHelp, Adapter::kMonochrome},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowTestPc pc(c.adapter);
    std::string before = ScreenSnapshot(pc);
    // The same keys serve all the windows. In the help window the first two scroll the text, so
    // the screen must come back after redrawing too.
    pc.PushKeys({keys::kPgDn, keys::kEnd, 'x', keys::kEsc});
    c.show();
    // Proves that a window was drawn at all; otherwise the comparison after it would hold for a
    // function that does nothing.
    EXPECT_NE(pc.Photo(0), before);
    EXPECT_EQ(ScreenSnapshot(pc), before);
  }
}

}  // namespace
}  // namespace vorlent::testing
