// The error message window: its width from the message, its rows, colours and keys, and the
// screen under it and its shadow given back when it closes.
#include <gtest/gtest.h>

#include <string>

#include "screen/video.h"
#include "tests/support/window_test_pc.h"
#include "windows/info_windows.h"

namespace vorlent::testing {
namespace {

// It has 31 characters, which is below the 36 that the narrowest window holds, so this message
// gives a window of 40 columns.
constexpr char kDescriptionError[] = "Error reading description file.";

// The cases follow one rule: the width is the message length plus 4, but at least 40, and the left
// edge is (80 - width) / 2 rounded down. Length 36 just fits in 40 columns; 37 gives 41 columns
// from 19 to 59, and 75 gives 79 columns from 0 to 78.
TEST(ErrorWindow, WidthFollowsTheMessage) {
  struct Case {
    int length;
    int left, right;
  } cases[] = {{1, 20, 59},  {31, 20, 59}, {35, 20, 59}, {36, 20, 59},
               {37, 19, 59}, {62, 7, 72},  {75, 0, 78}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    WindowTestPc pc;
    std::string text(static_cast<size_t>(c.length), 'x');
    // Distinct end characters reveal a message that is shifted or loses a character at either end.
    // At length 1 the second assignment wins and the text is ">".
    text.front() = '<';
    text.back() = '>';
    pc.PushKey(keys::kEsc);
    ShowErrorMessage(text.c_str());
    ASSERT_EQ(pc.photo_count(), 1);
    int width = c.right - c.left + 1;

    EXPECT_EQ(pc.Text(0, 10, c.left, c.right),
              "\xC9" + std::string(static_cast<size_t>(width - 2), '\xCD') + "\xBB");
    EXPECT_EQ(pc.Text(0, 14, c.left, c.right),
              "\xC8" + std::string(static_cast<size_t>(width - 2), '\xCD') + "\xBC");
    // The title has 21 characters. In a window of 40 columns at 20 it starts at 20 + 19 / 2 = 29.
    int title_at = c.left + (width - 21) / 2;
    EXPECT_EQ(pc.Text(0, 11, title_at, title_at + 20), "Vorlent Error Message");
    EXPECT_EQ(pc.Text(0, 12, c.left, c.right),
              "\xCC" + std::string(static_cast<size_t>(width - 2), '\xCD') + "\xB9");
    EXPECT_EQ(pc.Text(0, 13, c.left + 2, c.left + 1 + c.length), text);
    EXPECT_EQ(pc.Text(0, 13, c.left, c.left + 1), "\xBA ");
    EXPECT_EQ(pc.Attributes(0, 10, c.left, c.right), Attrs(width, 0x4F));
    // The dimming shadow: right of the window and under it, shifted two columns.
    EXPECT_EQ(pc.Attributes(0, 13, c.right + 1, c.right + 1), Attrs(1, 0x07));
    // For the 75-character message the window ends at column 78, so this shadow ends at 79, the
    // last column of the screen.
    EXPECT_EQ(pc.Attributes(0, 15, c.left + 2, c.right + 1), Attrs(width - 1, 0x07));
  }
}

TEST(ErrorWindow, DescriptionFileMessageSitsAtColumns20To59) {
  WindowTestPc pc;
  pc.PushKey(keys::kEsc);
  ShowErrorMessage(kDescriptionError);
  // These are 40 columns: border and blank, the 31 characters, six blanks and the border.
  EXPECT_EQ(pc.Text(0, 13, 20, 59),
            "\xBA " + std::string(kDescriptionError) + std::string(6, ' ') + "\xBA");
  EXPECT_EQ(pc.Text(0, 11, 29, 49), "Vorlent Error Message");
  EXPECT_EQ(pc.Attributes(0, 11, 29, 49), Attrs(21, 0x4E));  // yellow on red
  EXPECT_EQ(pc.Attributes(0, 12, 20, 59), Attrs(40, 0x4F));
  EXPECT_EQ(pc.Attributes(0, 13, 22, 52), Attrs(31, 0x4F));
  EXPECT_EQ(pc.pause_length(0), 40);
}

TEST(ErrorWindow, OnlyEscClosesItAndOtherKeysChangeNothing) {
  WindowTestPc pc;
  pc.PushKeys({'x', keys::kEnter, keys::kDown, 'e', keys::kEsc});
  ShowErrorMessage(kDescriptionError);
  ASSERT_EQ(pc.photo_count(), 5);
  // Enter and 'e' are among the keys tried, so neither may close the window or redraw it
  // differently.
  for (int i = 1; i < 5; ++i) EXPECT_EQ(pc.Photo(i), pc.Photo(0)) << "after key " << i;
  EXPECT_FALSE(pc.starved());
  // Esc too has been taken from the queue, so nothing is left over for whatever reads keys next.
  EXPECT_EQ(pc.keys_pending(), 0);
}

TEST(ErrorWindow, MonochromeColours) {
  WindowTestPc pc(Adapter::kMonochrome);
  pc.PushKey(keys::kEsc);
  ShowErrorMessage(kDescriptionError);
  EXPECT_EQ(pc.Attributes(0, 11, 29, 49), Attrs(21, 0x07));
  EXPECT_EQ(pc.Attributes(0, 12, 20, 59), Attrs(40, 0x07));
  EXPECT_EQ(pc.Attributes(0, 13, 22, 52), Attrs(31, 0x70));  // black on light grey
}

TEST(ErrorWindow, MessageTooLongForTheScreenIsCut) {
  WindowTestPc pc;
  std::string text(100, 'y');
  pc.PushKey(keys::kEsc);
  ShowErrorMessage(text.c_str());
  // Border, blank, 75 characters, blank and border fill columns 0 to 78. Column 79 lies outside
  // the window and is compared with itself, so only the window's part of the row is tested.
  EXPECT_EQ(pc.Text(0, 13, 0, 79),
            "\xBA " + std::string(75, 'y') + " \xBA" + pc.Text(0, 13, 79, 79));
}

}  // namespace
}  // namespace vorlent::testing
