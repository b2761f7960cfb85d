// The error message window: a red window on rows 10 to 14, as wide as its message needs (at
// least 40 columns), that shows one error until Esc.
#include <cstring>

#include "screen/text.h"
#include "windows/info_window_frame.h"
#include "windows/info_windows.h"

namespace vorlent {
namespace {

constexpr int kMaxMessageLength = 75;  // the widest window (79 columns) and its shadow fit
constexpr int kMinWidth = 40;
constexpr int kTop = 10;
constexpr int kBottom = 14;

struct ErrorWindowState {
  char text[kMaxMessageLength + 1];
  ScreenCell save[InfoWindowSaveCells(80, kBottom - kTop + 1)];
};
ErrorWindowState errorWindow;

}  // namespace

void ShowErrorMessage(const char* text) {
  // A longer message would push the window off the screen; it is cut to what fits.
  std::strncpy(errorWindow.text, text, kMaxMessageLength);
  errorWindow.text[kMaxMessageLength] = 0;
  int length = static_cast<int>(std::strlen(errorWindow.text));

  int width = length + 4 > kMinWidth ? length + 4 : kMinWidth;
  InfoWindowFrame frame;
  frame.left = (80 - width) / 2;
  frame.right = frame.left + width - 1;
  frame.top = kTop;
  frame.bottom = kBottom;
  frame.pauseMs = 40;
  frame.attribute = 0x4F00;
  frame.background = 4;

  OpenInfoWindow(frame, "Vorlent Error Message", errorWindow.save);
  WriteText(frame.left + 2, 13, errorWindow.text, 15, 4, 0, 7);
  WaitForEsc();
  CloseInfoWindow(frame, errorWindow.save);
}

}  // namespace vorlent
