// The display adapter, the cursor and the keyboard: the lowest layer of the text screen
// toolkit. It finds the active mode and its video memory, keeps the numbers the other screen
// operations rely on (VideoState), saves, hides, moves, shapes and restores the cursor, sets the
// keyboard repeat rate and reads keys through DOS.
#pragma once

#include <cstdint>

#include "platform/pc/pc.h"

namespace vorlent {

// A key: 1..255 for an ordinary key, 256 + scan code for an extended key.
using KeyCode = int16_t;

namespace keys {
inline constexpr KeyCode kBackspace = 8;
inline constexpr KeyCode kEnter = 13;
inline constexpr KeyCode kEsc = 27;
inline constexpr KeyCode kHome = 256 + 71;
inline constexpr KeyCode kUp = 256 + 72;
inline constexpr KeyCode kPgUp = 256 + 73;
inline constexpr KeyCode kLeft = 256 + 75;
inline constexpr KeyCode kRight = 256 + 77;
inline constexpr KeyCode kEnd = 256 + 79;
inline constexpr KeyCode kDown = 256 + 80;
inline constexpr KeyCode kPgDn = 256 + 81;
inline constexpr KeyCode kIns = 256 + 82;
inline constexpr KeyCode kDel = 256 + 83;
inline constexpr KeyCode kCtrlLeft = 256 + 115;
inline constexpr KeyCode kCtrlRight = 256 + 116;
inline constexpr KeyCode kCtrlEnd = 256 + 117;
inline constexpr KeyCode kCtrlHome = 256 + 119;
}  // namespace keys

// Video modes with a meaning of their own.
inline constexpr int kMonochromeMode = 7;
inline constexpr int kTallColourMode = 64;  // colour text with more than 25 rows

struct VideoState {
  int recordedMode = 0;  // as ReadVideoMode last read it; 7 is monochrome
  int activePage = 0;
  int textRows = 25;  // set by PrepareScreen
  uint16_t videoSegment = 0;
  uint16_t videoOffset = 0;
  uint16_t savedCursorPosition = 0;  // row high byte, column low byte
  uint16_t savedCursorShape = 0;     // start line high byte, end line low byte
  // The 40-column mode (0 or 1) that PrepareScreen turned into 80 columns, -1 when none.
  int replacedNarrowMode = -1;
};

extern VideoState TheVideoState;

// True when the recorded mode is monochrome; every writer picks its monochrome colours then.
inline bool IsMonochrome() {
  return TheVideoState.recordedMode == kMonochromeMode;
}

void ReadVideoMode();
int ReadAdapterMode();
void SelectVideoMemory();
void PrepareScreen();
// Gives a 40-column screen back its mode when PrepareScreen switched it to 80 columns since
// the last call; does nothing otherwise. The activation calls it on leaving.
void RestoreNarrowMode();
void SaveCursor();
void RestoreCursor();
void HideCursor();
void SetCursorPosition(int column, int row);
void SetCursorShape(uint16_t shape);
void SetKeyRepeat(int fast);
void SelectBrightBackgrounds();
int KeyWaiting();
KeyCode ReadKey();

}  // namespace vorlent
