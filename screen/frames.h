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

inline constexpr int16_t kBlankStyle = 0;
inline constexpr int16_t kSingleLineStyle = 1;
inline constexpr int16_t kDoubleLineStyle = 2;
inline constexpr int16_t kNoShadow = 0;
inline constexpr int16_t kSolidShadow = 1;
inline constexpr int16_t kDimmingShadow = 2;

extern const FrameStyle kFrameStyles[3];

// `attribute` holds the attribute in its high byte (1F00h bright white on blue).
void DrawFrame(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t fill,
               int16_t shadow, int16_t style, uint16_t attribute, const char* title);
void ExplodeFrame(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t pause_ms,
                  int16_t shadow, int16_t style, uint16_t attribute, const char* title);

}  // namespace vorlent
