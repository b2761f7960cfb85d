// The line editor: every key in overwrite and insert mode, as one table of (initial text,
// maximum length, keys) and what comes out: the key that ended the edit, the text handed back,
// the cursor's place and shape, the beeps and what the line shows.
#include "screen/line_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "screen/video.h"
#include "tests/support/screen_rows.h"
#include "tests/support/stepping_pc.h"
#include "tests/support/vorlent_state.h"

namespace vorlent {
namespace {

constexpr int kColumn = 10, kRow = 5;
// One-letter names keep a whole key script on one table row: {E, B, kEnter} reads as End,
// Backspace, Enter.
constexpr int H = keys::kHome, E = keys::kEnd, L = keys::kLeft, R = keys::kRight, I = keys::kIns,
              D = keys::kDel, B = keys::kBackspace, kEnter = keys::kEnter, kEsc = keys::kEsc;

// One row is one complete edit, starting with the cursor on the first character in overwrite mode.
// For "typing past the end fills the gap", four Rights move the cursor from 0 to 4, two cells
// behind "ab"; 'x' then lands at 4, positions 2 and 3 become spaces, and "ab  x" comes back with
// the cursor at 5.
struct Case {
  const char* name;
  const char* initial;
  int max_length;
  std::vector<int> keys;  // Enter or Esc ends each script
  int returned;
  // For Esc this is the initial text again, whatever was typed before it.
  const char* handed_back;
  // This can lie beyond the end of the text: "ab" after four Rights and a Backspace is still "ab",
  // with the cursor at 3.
  int cursor;  // position in the text
  // 0x0607 goes with overwrite and 0x0106 with insert, so the shape also tells which mode the edit
  // ended in; two presses of Ins give 0x0607 again.
  uint16_t shape;
  int beeps;
};

// clang-format off
const Case kCases[] = {
    // name                                initial  max  keys                     returned, text, cursor, shape, beeps
    {"typing into an empty text",          "",      40, {'a', 'b', 'c', kEnter},      13, "abc",    3, 0x0607, 0},
    {"overwrite on the first character",   "hello", 40, {'X', kEnter},                13, "Xello",  1, 0x0607, 0},
    {"End goes behind the last",           "hello", 40, {E, kEnter},                  13, "hello",  5, 0x0607, 0},
    {"Home goes to the first",             "abc",   40, {E, H, 'x', kEnter},          13, "xbc",    1, 0x0607, 0},
    {"insert in front",                    "hello", 40, {I, 'X', kEnter},             13, "Xhello", 1, 0x0106, 0},
    {"insert at the maximum drops the last", "hello", 5, {I, 'X', kEnter},            13, "Xhell",  1, 0x0106, 0},
    {"insert mid-text at the maximum",     "abc",    3, {I, R, 'x', kEnter},          13, "axb",    2, 0x0106, 0},
    {"insert with the cursor at the max",  "abc",    3, {I, E, 'x', kEnter},          13, "abc",    3, 0x0106, 1},
    {"Ins twice is overwrite again",       "ab",    40, {I, I, 'x', kEnter},          13, "xb",     1, 0x0607, 0},
    {"Del leaves a trailing space",        "hello", 40, {D, kEnter},                  13, "ello ",  0, 0x0607, 0},
    {"Backspace leaves a trailing space",  "hello", 40, {E, B, kEnter},               13, "hell ",  4, 0x0607, 0},
    {"Del behind the last does nothing",   "hello", 40, {E, D, kEnter},               13, "hello",  5, 0x0607, 0},
    {"Left at the start beeps",            "hi",    40, {L, kEnter},                  13, "hi",     0, 0x0607, 1},
    {"Right stops at the maximum",         "hi",     2, {R, R, R, kEnter},            13, "hi",     2, 0x0607, 1},
    {"Backspace at the start beeps",       "",      40, {B, kEnter},                  13, "",       0, 0x0607, 1},
    {"overwrite at the maximum beeps",     "ab",     2, {E, 'x', kEnter},             13, "ab",     2, 0x0607, 1},
    {"a maximum of 0 takes nothing",       "",       0, {'a', kEnter},                13, "",       0, 0x0607, 1},
    {"31 and 129 ignored, 128 taken",      "",      40, {31, 129, 128, 'z', kEnter},  13, "\x80z", 2, 0x0607, 0},
    {"typing past the end fills the gap",  "ab",    40, {R, R, R, R, 'x', kEnter},    13, "ab  x",  5, 0x0607, 0},
    {"inserting past the end fills it",    "ab",    40, {I, R, R, R, 'x', kEnter},    13, "ab x",   4, 0x0106, 0},
    {"Backspace past the end only moves",  "ab",    40, {R, R, R, R, B, kEnter},      13, "ab",     3, 0x0607, 0},
    {"Backspace past the end, then a key", "ab",    40, {R, R, R, R, B, 'x', kEnter}, 13, "ab x",   4, 0x0607, 0},
    {"Backspace just behind the last",     "ab",    40, {R, R, B, kEnter},            13, "a ",     1, 0x0607, 0},
    {"typing after a Del keeps its space", "abc",   40, {D, E, 'x', kEnter},          13, "bc x",   4, 0x0607, 0},
    {"Esc hands nothing back",             "hello", 40, {'X', I, 'Y', D, kEsc},       27, "hello",  2, 0x0106, 0},
};
// clang-format on

TEST(EditLine, Keys) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own machine, so that cursor shape, bells and unread keys cannot leak from
    // one row of the table into the next.
    auto pc = std::make_unique<testing::SteppingPc>();
    BindPc(*pc);
    testing::ResetVorlentState();
    ReadVideoMode();
    SelectVideoMemory();
    PrepareScreen();
    // The caller's window: blank cells, bright white on blue.
    for (int col = 0; col < 80; ++col) {
      // A cell is two bytes, the character low and the attribute high, so 0x1F20 is a space in
      // 0x1F. Column 10 of row 5 is at (5 * 80 + 10) * 2 = 820.
      pc->WriteWord(kColourVideoSegment, static_cast<uint16_t>((kRow * 80 + col) * 2), 0x1F20);
    }
    // EditLine runs the whole edit in one call, so the script has to be waiting before it starts.
    for (int key : c.keys) pc->PushKey(key);

    // The edit happens in place, so the buffer must hold the maximum length plus the terminator;
    // the table's largest maximum is 40.
    char text[81] = {};
    std::strcpy(text, c.initial);
    KeyCode returned = EditLine(kColumn, kRow, 1, 15, text, static_cast<int16_t>(c.max_length));

    EXPECT_EQ(returned, c.returned);
    EXPECT_EQ(std::string(text), c.handed_back);
    // The position is packed with the row in the high byte: row 5 and text position 3 give 0x050D.
    EXPECT_EQ(pc->cursor_position(0), (kRow << 8) | (kColumn + c.cursor));
    EXPECT_EQ(pc->cursor_shape(), c.shape);
    std::string_view out = pc->standard_output();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), c.beeps);
    EXPECT_EQ(out.size(), static_cast<size_t>(c.beeps));  // nothing but bells
    EXPECT_FALSE(pc->starved());
    // After Esc the text is the initial one although keys were typed, so the row has no expected
    // line to compare.
    if (c.returned == kEnter) {
      // The line shows exactly the text handed back, and blanks after it.
      std::string shown = testing::RowText(*pc, kRow, kColumn, kColumn + 40);
      // Both end columns count, which makes 41 cells: the 40 of the longest text and one behind
      // it. A trailing space left by Del or Backspace looks like a blank here; only the comparison
      // of the text above can tell "hell " from "hell".
      EXPECT_EQ(shown,
                std::string(c.handed_back) + std::string(41 - std::strlen(c.handed_back), ' '));
      EXPECT_EQ(testing::RowAttributes(*pc, kRow, kColumn, kColumn + 40), std::string(41, '\x1f'));
    }
  }
}

// The same colours 1 and 15 that give 0x1F in the table must come out as 0x07 here, on the
// overwritten 'x' and on the untouched 'b' alike.
TEST(EditLine, MonochromeShowsLightGreyOnBlack) {
  auto pc = std::make_unique<testing::SteppingPc>(Adapter::kMonochrome);
  BindPc(*pc);
  testing::ResetVorlentState();
  ReadVideoMode();
  SelectVideoMemory();
  PrepareScreen();
  pc->PushKeys({'x', kEnter});
  char text[41] = "ab";
  EditLine(kColumn, kRow, 1, 15, text, 40);
  EXPECT_EQ(testing::RowText(*pc, kRow, kColumn, kColumn + 1), "xb");
  EXPECT_EQ(testing::RowAttributes(*pc, kRow, kColumn, kColumn + 1), "\x07\x07");
}

}  // namespace
}  // namespace vorlent
