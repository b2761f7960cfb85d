// Direct text output into video memory and the fixed-buffer string operations.
//
// WriteText and WriteColumnText store cells straight into video memory at cell row * 80 +
// column, wrapping past column 79 to the next row, without clipping and without moving the
// cursor. LeftPart, RightPart, MidPart and Spaces each return their own static 512-character
// buffer, which their next call overwrites.
#pragma once

#include <cstdint>

namespace vorlent {

inline constexpr int kStringBufferChars = 512;
inline constexpr uint8_t kColumnSeparator = 179;  // │

void WriteText(int16_t column, int16_t row, const char* text, int16_t foreground,
               int16_t background, int16_t mono_foreground, int16_t mono_background);
void WriteColumnText(int16_t column, int16_t row, const char* text, int16_t foreground,
                     int16_t background, int16_t mono_foreground, int16_t mono_background,
                     int16_t line_foreground, int16_t line_background);

const char* LeftPart(const char* text, int16_t n);
const char* RightPart(const char* text, int16_t n);
const char* MidPart(const char* text, int16_t n, int16_t start);
const char* Spaces(int16_t n);

}  // namespace vorlent
