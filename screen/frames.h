// Framed and exploding windows: a box of box-drawing characters with a filled interior and a
// shadow to its lower right, drawn at once (DrawFrame) or grown out of its centre (ExplodeFrame).
// Neither saves nor restores the screen under the box; callers do.
#pragma once

#include <cstdint>

namespace vorlent {

// Six box-drawing characters (low byte), in this order: top-left, top-right, bottom-left,
// bottom-right, vertical, horizontal.
struct FrameStyle {
  uint16_t topLeft, topRight, bottomLeft, bottomRight, vertical, horizontal;
};

inline constexpr int kBlankStyle = 0;
inline constexpr int kSingleLineStyle = 1;
inline constexpr int kDoubleLineStyle = 2;
inline constexpr int kNoShadow = 0;
inline constexpr int kSolidShadow = 1;
inline constexpr int kDimmingShadow = 2;

extern const FrameStyle kFrameStyles[3];

// `attribute` holds the attribute in its high byte (1F00h bright white on blue).
void DrawFrame(int left, int top, int right, int bottom, bool fill, int shadow, int style,
               uint16_t attribute, const char* title);
void ExplodeFrame(int left, int top, int right, int bottom, int pause_ms, int shadow, int style,
                  uint16_t attribute, const char* title);

}  // namespace vorlent
