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

void WriteText(int column, int row, const char* text, int foreground, int background,
               int mono_foreground, int mono_background);
void WriteColumnText(int column, int row, const char* text, int foreground, int background,
                     int mono_foreground, int mono_background, int line_foreground,
                     int line_background);

const char* LeftPart(const char* text, int n);
const char* RightPart(const char* text, int n);
const char* MidPart(const char* text, int n, int start);
const char* Spaces(int n);

}  // namespace vorlent
