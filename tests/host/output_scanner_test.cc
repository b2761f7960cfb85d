// The scanner's view of the program's output: open sequences, synchronized updates, queries
// left out of what is kept, and the modes to put back.
#include "platform/host/output_scanner.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vorlent {
namespace {

// A title string ends at BEL and a DCS string at ESC backslash, while a CSI sequence needs its
// final byte, so "31" stays open until the "m". A charset choice such as ESC ( needs one byte
// more.
TEST(OutputScanner, KnowsWhenOutputStopsInsideASequence) {
  struct Case {
    const char* output;
    bool open;
  } cases[] = {
      {"plain text", false},     {"\x1b", true},      {"\x1b[", true},
      {"\x1b[31", true},         {"\x1b[31m", false}, {"\x1b]0;title", true},
      {"\x1b]0;title\a", false}, {"\x1bP1$r", true},  {"\x1bPdata\x1b\\", false},
      {"\x1b(", true},           {"\x1b(B", false},   {"\x1b[3\x18", false},  // CAN
      {"\x1b[1;2\n", true},  // a control code inside a sequence does not end it
  };
  for (const Case& c : cases) {
    OutputScanner s;
    s.Feed(c.output, std::strlen(c.output), nullptr);
    EXPECT_EQ(s.in_sequence(), c.open) << c.output;
  }
}

// Mode 2026 brackets a synchronized update. Its number is cut here after "20", so the digits must
// survive until the next call; the update ends with the "l" form, not with the text of the frame.
TEST(OutputScanner, SequencesSplitAcrossReadsAreFollowed) {
  OutputScanner s;
  s.Feed("\x1b[?20", 5, nullptr);
  EXPECT_TRUE(s.in_sequence());
  s.Feed("26h", 3, nullptr);
  EXPECT_FALSE(s.in_sequence());
  EXPECT_TRUE(s.in_synchronized_update());
  s.Feed("frame\x1b[?2026l", 13, nullptr);
  EXPECT_FALSE(s.in_synchronized_update());
}

// CSI c asks the terminal what it is and CSI n asks for its status or cursor position. The
// terminal answers such queries as input, so they must not be in output that is written again
// later. Colours, clearing and cursor moves are kept byte for byte.
TEST(OutputScanner, QueriesAreLeftOutOfWhatIsKept) {
  struct Case {
    std::string output, kept;
  } cases[] = {
      {"a\x1b[cb", "ab"},
      {"a\x1b[0cb\x1b[>cz", "abz"},
      {"x\x1b[6ny\x1b[5n\x1b[?6n", "xy"},
      {"\x1b[31mred\x1b[m", "\x1b[31mred\x1b[m"},
      {"\x1b[2J\x1b[10;5H", "\x1b[2J\x1b[10;5H"},
  };
  for (const Case& c : cases) {
    OutputScanner s;
    std::string kept;
    // One byte at a time too: a query split across reads is still found.
    for (char ch : c.output) s.Feed(&ch, 1, &kept);
    EXPECT_EQ(kept, c.kept);
    OutputScanner whole;
    std::string kept_whole;
    whole.Feed(c.output.data(), c.output.size(), &kept_whole);
    EXPECT_EQ(kept_whole, c.kept);
  }
}

// The restore string turns each changed mode to its opposite and also resets the keypad and the
// scroll region. The state string sets the modes again, with "1000;1006" written as two sequences,
// but leaves the scroll region out.
TEST(OutputScanner, ModesChangedByTheProgramArePutBack) {
  OutputScanner s;
  std::string out = "\x1b[?1049h\x1b[?1h\x1b=\x1b[?25l\x1b[?1000;1006h\x1b[?2004h\x1b[2;20r";
  s.Feed(out.data(), out.size(), nullptr);
  std::string restore;
  s.AppendModeRestore(restore);
  EXPECT_EQ(restore, "\x1b[?1049l\x1b[?1l\x1b[?25h\x1b[?1000l\x1b[?1006l\x1b[?2004l\x1b>\x1b[r");
  std::string state;
  s.AppendModeState(state);
  EXPECT_EQ(state, "\x1b[?1049h\x1b[?1h\x1b[?25l\x1b[?1000h\x1b[?1006h\x1b[?2004h\x1b=");

  // A mode set and then reset is back where it began, so nothing is left to restore.
  OutputScanner unchanged;
  unchanged.Feed("\x1b[?1h\x1b[?1l", 10, nullptr);
  std::string none;
  unchanged.AppendModeRestore(none);
  EXPECT_EQ(none, "");
}

// The style is the single number in CSI n space q, and a missing number counts as 0. Two spaces, a
// "?" prefix, a 9, a second parameter or a missing final byte leave the style at -1, meaning none
// was set.
TEST(OutputScanner, RemembersTheCursorStyleTheProgramSetLast) {
  struct Case {
    std::string output;
    int style;
  } cases[] = {
      {"", -1},
      {"\x1b[5 q", 5},
      {"\x1b[5 q\x1b[ q", 0},
      {"\x1b[4 q\x1b[2\"q\x1b[1$q", 4},  // other sequences with an intermediate byte
      {"\x1b[3  q\x1b[?2 q\x1b[9 q\x1b[1;2 q", -1},
      {"\x1b[6", -1},
  };
  for (const Case& c : cases) {
    OutputScanner s;
    s.Feed(c.output.data(), c.output.size(), nullptr);
    EXPECT_EQ(s.cursor_style(), c.style) << c.output.substr(1);
  }
  OutputScanner split;
  split.Feed("\x1b[6", 4, nullptr);
  split.Feed(" q", 2, nullptr);
  EXPECT_EQ(split.cursor_style(), 6);
}

}  // namespace
}  // namespace vorlent
