// The frame that the error, About and Help windows share: the screen under the window and its
// shadow saved into the window's own buffer, the exploding double frame, the title row with its
// separator underneath, the wait for Esc, and the screen put back.
#pragma once

#include <cstdint>

#include "platform/pc/pc.h"

namespace vorlent {

struct InfoWindowFrame {
  int left, top, right, bottom;  // outer corners, inclusive
  int pauseMs;                   // per step of the explosion
  uint16_t attribute;            // attribute in the high byte (1F00h, 4F00h)
  int background;                // colour number of the window's background
};

// Cells a save buffer needs for a window of `width` columns and `height` rows with its shadow.
constexpr int InfoWindowSaveCells(int width, int height) {
  return (width + 1) * (height + 1);
}

// PrepareScreen, saves the window and its shadow into `save`, explodes the frame and writes
// `title` centred on the first inside row with the separator row under it.
void OpenInfoWindow(const InfoWindowFrame& frame, const char* title, ScreenCell* save);
// Puts back what OpenInfoWindow saved.
void CloseInfoWindow(const InfoWindowFrame& frame, const ScreenCell* save);

// Writes `text` on `row`, centred in the frame's inside columns (spare columns split evenly, an
// odd one to the right), in the body colours: 15 on `background`, monochrome as given.
void WriteCentredInWindow(const InfoWindowFrame& frame, int row, const char* text, int foreground,
                          int mono_foreground, int mono_background);

// Reads keys until Esc.
void WaitForEsc();

}  // namespace vorlent
