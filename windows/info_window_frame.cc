// The common frame of the information windows (see info_window_frame.h).
#include "windows/info_window_frame.h"

#include <cstring>

#include "screen/frames.h"
#include "screen/text.h"
#include "screen/video.h"

namespace vorlent {
namespace {

constexpr uint8_t kLeftJunction = 204;   // ╠
constexpr uint8_t kRightJunction = 185;  // ╣
constexpr uint8_t kDoubleHorizontal = 205;

// Both corners are border columns, so the About frame, 20 to 59, leaves 38 columns inside.
int InsideWidth(const InfoWindowFrame& frame) {
  return frame.right - frame.left - 1;
}

// A run of double horizontal lines as wide as the widest window; LeftPart cuts it to size.
struct DoubleLineRun {
  char text[81];
};
constexpr DoubleLineRun MakeDoubleLineRun() {
  // The zero initialisation supplies the closing NUL in text[80], which the loop never reaches.
  DoubleLineRun run{};
  for (int i = 0; i < 80; ++i) run.text[i] = static_cast<char>(kDoubleHorizontal);
  return run;
}
constexpr DoubleLineRun kDoubleLineRun = MakeDoubleLineRun();

void WriteSeparatorRow(const InfoWindowFrame& frame, int row) {
  constexpr char left_junction[2] = {static_cast<char>(kLeftJunction), 0};
  constexpr char right_junction[2] = {static_cast<char>(kRightJunction), 0};
  WriteText(frame.left, row, left_junction, 15, frame.background, 7, 0);
  WriteText(frame.left + 1, row, LeftPart(kDoubleLineRun.text, InsideWidth(frame)), 15,
            frame.background, 7, 0);
  WriteText(frame.right, row, right_junction, 15, frame.background, 7, 0);
}

}  // namespace

void OpenInfoWindow(const InfoWindowFrame& frame, const char* title, ScreenCell* save) {
  PrepareScreen();
  // Must come before ExplodeFrame draws over these cells. The extra column and row hold the
  // shadow: Help saves columns 8 to 72 and rows 5 to 19, 65 * 15 cells, just what
  // InfoWindowSaveCells(64, 14) reserves.
  ThePc().ConsoleSaveRect(frame.left, frame.top, frame.right + 1, frame.bottom + 1, save);
  ExplodeFrame(frame.left, frame.top, frame.right, frame.bottom, frame.pauseMs, kDimmingShadow,
               kDoubleLineStyle, frame.attribute, "");
  WriteCentredInWindow(frame, frame.top + 1, title, 14, 7, 0);
  // The separator takes the second inside row, so body text can start at top + 3.
  WriteSeparatorRow(frame, frame.top + 2);
}

void CloseInfoWindow(const InfoWindowFrame& frame, const ScreenCell* save) {
  // The rectangle has to match the one saved in OpenInfoWindow, or the cells go back to the wrong
  // places.
  ThePc().ConsoleRestoreRect(frame.left, frame.top, frame.right + 1, frame.bottom + 1, save);
}

void WriteCentredInWindow(const InfoWindowFrame& frame, int row, const char* text, int foreground,
                          int mono_foreground, int mono_background) {
  int length = static_cast<int>(std::strlen(text));
  int spare = InsideWidth(frame) - length;
  // Text wider than the inside starts at the first inside column and is not cut here.
  if (spare < 0) spare = 0;
  // "Vorlent" in the About window has 38 - 7 = 31 spare columns, so it starts at 20 + 1 + 15 = 36.
  WriteText(frame.left + 1 + spare / 2, row, text, foreground, frame.background, mono_foreground,
            mono_background);
}

void WaitForEsc() {
  while (ReadKey() != keys::kEsc) {
  }
}

}  // namespace vorlent
