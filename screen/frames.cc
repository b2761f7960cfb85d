// Framed and exploding windows: DrawFrame stores a box, its interior and its shadow straight
// into video memory; ExplodeFrame grows the box out of its centre, one pause per step.
#include "screen/frames.h"

#include "screen/text.h"
#include "screen/video.h"
#include "screen/video_memory.h"

namespace vorlent {

const FrameStyle kFrameStyles[3] = {
    {32, 32, 32, 32, 32, 32},
    {218, 191, 192, 217, 179, 196},
    {201, 187, 200, 188, 186, 205},
};

namespace {

constexpr uint16_t kMonochromeFrameAttribute = 0x0700;
constexpr uint16_t kDimmedAttribute = 0x0700;
constexpr ScreenCell kSolidSideShadow = 0x00DB;    // █ black on black
constexpr ScreenCell kSolidBottomShadow = 0x01DC;  // ▄ blue on black

int TitleLength(const char* title) {
  int n = 0;
  while (title[n] != '\0' && n < kStringBufferChars) ++n;
  return n;
}

void Store(int column, int row, uint16_t value) {
  StoreCell(CellAt(column, row), value);
}

// A horizontal edge: one corner, the horizontal line between, the other corner.
void Edge(int left, int right, int row, uint16_t first, uint16_t middle, uint16_t last,
          uint16_t attribute) {
  Store(left, row, attribute | first);
  for (int c = left + 1; c < right; ++c) Store(c, row, attribute | middle);
  Store(right, row, attribute | last);
}

void ShadowCell(int column, int row, int shadow, bool bottom) {
  if (shadow == kSolidShadow) {
    Store(column, row, bottom ? kSolidBottomShadow : kSolidSideShadow);
  } else if (shadow == kDimmingShadow && !IsMonochrome()) {
    // The dimming shadow keeps what is on the screen and only darkens it.
    int32_t cell = CellAt(column, row);
    StoreCell(cell, static_cast<ScreenCell>(kDimmedAttribute | (LoadCell(cell) & 0xFF)));
  }
}

int Clamp(int value, int low, int high) {
  return value < low ? low : (value > high ? high : value);
}

}  // namespace

void DrawFrame(int left, int top, int right, int bottom, bool fill, int shadow, int style,
               uint16_t attribute, const char* title) {
  const FrameStyle& s = kFrameStyles[Clamp(style, 0, 2)];
  uint16_t frame = IsMonochrome() ? kMonochromeFrameAttribute : (attribute & 0xFF00);
  uint16_t interior = attribute & 0xFF00;
  for (int r = top; r <= bottom; ++r) {
    if (r == top) {
      Edge(left, right, r, s.topLeft, s.horizontal, s.topRight, frame);
      if (title != nullptr && title[0] != '\0') {
        int column = left + 1 + (right - left - TitleLength(title)) / 2;
        WriteText(column, top, title, 14, 4, 7, 0);
      }
    } else if (r == bottom) {
      Edge(left, right, r, s.bottomLeft, s.horizontal, s.bottomRight, frame);
      ShadowCell(right + 1, r, shadow, false);
      for (int c = left + 2; c <= right + 1; ++c) ShadowCell(c, bottom + 1, shadow, true);
    } else {
      Store(left, r, frame | s.vertical);
      if (fill) {
        for (int c = left + 1; c < right; ++c) Store(c, r, interior | ' ');
      }
      Store(right, r, frame | s.vertical);
      ShadowCell(right + 1, r, shadow, false);
    }
  }
}

void ExplodeFrame(int left, int top, int right, int bottom, int pause_ms, int shadow, int style,
                  uint16_t attribute, const char* title) {
  int current_left = left + (right - left) / 2;
  int current_right = current_left + 1;
  int current_top = top + (bottom - top) / 2;
  int current_bottom = current_top + 1;
  int step = top == bottom ? 1 : (right - left) / (bottom - top) + 1;
  // A box given upside down would make the step negative and the growth endless.
  if (step < 1) step = 1;
  while (current_left > left || current_right < right || current_top > top ||
         current_bottom < bottom) {
    DrawFrame(current_left, current_top, current_right, current_bottom, true, shadow, style,
              attribute, "");
    ThePc().Pause(pause_ms);
    current_left = current_left - step < left ? left : current_left - step;
    current_right = current_right + step > right ? right : current_right + step;
    current_top = current_top - 1 < top ? top : current_top - 1;
    current_bottom = current_bottom + 1 > bottom ? bottom : current_bottom + 1;
  }
  DrawFrame(left, top, right, bottom, true, shadow, style, attribute, title);
}

}  // namespace vorlent
