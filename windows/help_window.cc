// The Help window: the browser's keys, ten of the 23 lines at a time, scrolled by Home, End, the
// arrows and the page keys until Esc.
#include <cstring>

#include "screen/text.h"
#include "screen/video.h"
#include "windows/info_window_frame.h"
#include "windows/info_windows.h"

namespace vorlent {
namespace {

constexpr InfoWindowFrame kHelpFrame = {8, 5, 71, 18, 30, 0x1F00, 1};
constexpr int kLineCount = 23;
constexpr int kVisibleLines = 10;
constexpr int kLastTop = kLineCount - kVisibleLines;
constexpr int kLineWidth = 61;
constexpr int kFirstRow = 8;
constexpr int kTextColumn = 9;

constexpr const char* kHelpLines[kLineCount] = {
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

struct HelpWindowState {
  char line[kLineWidth + 1];
  ScreenCell save[InfoWindowSaveCells(64, 14)];
};
HelpWindowState helpWindow;

void ShowLines(int top) {
  for (int i = 0; i < kVisibleLines; ++i) {
    // Padded to the full width so that a shorter line covers a longer one scrolled away.
    std::memset(helpWindow.line, ' ', kLineWidth);
    const char* text = kHelpLines[top + i];
    std::memcpy(helpWindow.line, text, std::strlen(text));
    helpWindow.line[kLineWidth] = 0;
    WriteText(kTextColumn, kFirstRow + i, helpWindow.line, 15, 1, 7, 0);
  }
}

// Moves `top` as `key` asks; false, with `top` unchanged, for a key that is not the window's.
bool MoveTop(KeyCode key, int* top) {
  switch (key) {
    case keys::kHome:
      *top = 0;
      break;
    case keys::kUp:
      *top -= 1;
      break;
    case keys::kPgUp:
      *top -= kVisibleLines;
      break;
    case keys::kEnd:
      *top = kLastTop;
      break;
    case keys::kDown:
      *top += 1;
      break;
    case keys::kPgDn:
      *top += kVisibleLines;
      break;
    default:
      return false;
  }
  if (*top < 0) *top = 0;
  if (*top > kLastTop) *top = kLastTop;
  return true;
}

}  // namespace

void ShowHelp() {
  OpenInfoWindow(kHelpFrame, "Vorlent Help", helpWindow.save);
  int top = 0;
  ShowLines(top);
  for (;;) {
    KeyCode key = ReadKey();
    if (key >= 'a' && key <= 'z') key = static_cast<KeyCode>(key - 'a' + 'A');
    if (key == keys::kEsc) break;
    // Keys of the window redraw even when the top stays put; every other key is ignored.
    if (MoveTop(key, &top)) ShowLines(top);
  }
  CloseInfoWindow(kHelpFrame, helpWindow.save);
}

}  // namespace vorlent
