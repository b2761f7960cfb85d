// What libvterm must not see, and that the tracker survives what it does see: the inputs that
// crashed or hung it, each after a plain screen of text.
#include "platform/host/vterm_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/output_path.h"
#include "platform/host/output_scanner.h"
#include "platform/host/tracker.h"

namespace vorlent {
namespace {

// The guard's output for `input` given in reads of `piece` bytes.
std::string Guarded(const std::string& input, size_t piece) {
  // One guard serves the whole input, so a sequence split between two reads depends on what it
  // remembers from the earlier one; a fresh guard per call keeps cases apart.
  VtermGuard guard;
  std::string out;
  // `piece` must not be zero, or `at` would never advance. The last read is clamped: five bytes in
  // pieces of two go in as 2, 2 and 1.
  for (size_t at = 0; at < input.size(); at += piece) {
    guard.Pass(input.data() + at, std::min(piece, input.size() - at),
               [&](const char* p, size_t n) { out.append(p, n); });
  }
  return out;
}

TEST(VtermGuard, CutsWhatLibvtermCannotTakeAndPassesTheRest) {
  std::string colons(20, ':');
  struct Case {
    const char* name;
    std::string input;
    std::string passed;
  };
  // A repeat's parameters have already gone out when its final b arrives, so the expected text has
  // CAN (\x18) in place of the b to cancel the sequence, then the glyphs themselves: "ab", Esc [3b
  // ends in CAN and "bbb". Without a count one glyph follows, without an earlier glyph none.
  // Literals are split where a following letter or digit would be read as part of the hex escape,
  // and the input holding a NUL needs its explicit length.
  const Case cases[] = {
      {"plain text and sequences", "ab\x1b[1;31mc\x1b[?1049h\xc3\xa9",
       "ab\x1b[1;31mc\x1b[?1049h\xc3\xa9"},
      {"a colour with sub-parameters", "\x1b[38:2:1:2:3m", "\x1b[38:2:1:2:3m"},
      {"a run of separators is cut, the final byte kept", "\x1b[" + colons + "mx",
       "\x1b[::::::::::::mx"},
      {"the cut ends with the sequence", "\x1b[" + colons + "m;;;;", "\x1b[::::::::::::m;;;;"},
      {"NEL in UTF-8 form",
       "a\xc2\x85"
       "b",
       "ab"},
      {"a CSI in UTF-8 form",
       "\xc2\x9b"
       "1m",
       "1m"},
      {"split by a C0 control", "\xc2\x07\x90x", "\x07x"},
      {"Latin-1 letters stay", "\xc2\xa9\xc2\xb0", "\xc2\xa9\xc2\xb0"},
      {"a lead byte before an Escape", "\xc2\x1b[m", "\xc2\x1b[m"},
      {"a repeat written out", "ab\x1b[3b",
       "ab\x1b[3\x18"
       "bbb"},
      {"a repeat of a wide character after a line end", "\xe4\xb8\x80\r\n\x1b[b",
       "\xe4\xb8\x80\r\n\x1b[\x18\xe4\xb8\x80"},
      {"a repeat with nothing before it", "\x1b[5b", "\x1b[5\x18"},
      {"a private sequence ending in b is no repeat", "x\x1b[?5b", "x\x1b[?5b"},
      {"a repeat with a control inside its escape", "ab\x1b\x0b[2b",
       "ab\x1b\x0b[2\x18"
       "bb"},
      {"a cancelled escape", "ab\x1b\x18[2b", "ab\x1b\x18[2b"},
      {"an intermediate between Escape and [", "\x1b-[b", "\x1b-[\x18"},
      {"a UTF-8 byte between Escape and [", "\x1b\xe6[b", "\x1b\xe6[\x18"},
      {"a control between Escape and [", std::string("\x1b\x00[b", 4),
       std::string("\x1b\x00[\x18", 4)},
  };
  for (const Case& c : cases) {
    // Reads of one byte cut every sequence at each possible place, and 1000 exceeds every input,
    // so it arrives whole. The joined output must not depend on the split.
    for (size_t piece : {size_t{1}, size_t{2}, size_t{1000}}) {
      EXPECT_EQ(Guarded(c.input, piece), c.passed) << c.name << ", reads of " << piece;
    }
  }
}

TEST(VtermGuard, TheTrackerSurvivesWhatCrashedOrHungIt) {
  std::string colons(20, ':');
  struct Case {
    const char* name;
    int rows, columns;
    std::string output;
  };
  // The window sizes belong to the cases: in one column, for instance, a wide character can never
  // fit.
  const Case cases[] = {
      {"a repeat before any glyph", 24, 80, "\x1b[b\x1b[5b"},
      {"a repeat after a lone combining mark", 24, 80, "\xcc\x81\x1b[b"},
      {"a repeat after a combining mark at a line start", 24, 80, "a\r\xcc\x81\x1b[9b"},
      {"a repeat after no glyph, a control inside its escape", 2, 71, "\x01\x1b\x0b[b;b"},
      {"a run of parameter separators", 17, 71, "\x1b[" + colons + "\n"},
      {"NEL in UTF-8 form", 64, 14,
       "\xc2\x85"
       "ab\x1b[K"},
      {"a wide character one column wide", 2, 1, "\xe4\xb8\x80\xe4\xb8\x80x"},
  };
  for (const Case& c : cases) {
    Tracker tracker(c.rows, c.columns);
    VtermGuard guard;
    OutputScanner scanner;
    TrackShellOutput(&tracker, guard, scanner, c.output.data(), c.output.size(), nullptr);
    // Starting at -1 makes the check fail if the cursor is never reported.
    int row = -1, column = -1;
    tracker.Cursor(&row, &column);
    // The column may equal the width, one past the last cell, but the row must be strictly inside.
    EXPECT_TRUE(row >= 0 && row < tracker.rows() && column >= 0 && column <= tracker.columns())
        << c.name << ": cursor " << row << "," << column;
  }
}

TEST(VtermGuard, ACursorLostOffAShrunkScreenComesBack) {
  Tracker tracker(50, 100);
  std::string text;
  for (int i = 1; i <= 45; ++i) text += std::to_string(i) + "\r\n";
  // Row 3 counts from one, so the cursor is well inside the 26 rows that remain.
  text += "\x1b[3;1H";
  tracker.Write(text.data(), text.size());
  tracker.Resize(26, 100);
  KeepCursorOnScreen(tracker);
  int row = -1, column = -1;
  tracker.Cursor(&row, &column);
  EXPECT_TRUE(row >= 0 && row < 26 && column >= 0) << row << "," << column;
  // The erases a shell writes on a size change then find a cursor on the screen.
  const std::string erases = "\x1b[K\x1b[1K\x1b[2K\x1b[J\x1b[1J\x1b[5Xok";
  // Nothing is compared afterwards: the test passes if the write returns.
  tracker.Write(erases.data(), erases.size());
}

}  // namespace
}  // namespace vorlent
