// Code page 437, the PC's character set, and Unicode: the glyph a terminal shows for each of
// the 256 codes (the control codes 01h-1Fh and 7Fh in their graphic forms, as a PC displays
// them from video memory), and the way back for characters read off a tracked screen.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlent {

// The code point shown for `code`; 00h shows as a space, as on a PC.
char32_t Cp437ToUnicode(uint8_t code);
// The code that shows `code_point`, or -1 when code page 437 has no such character.
int UnicodeToCp437(char32_t code_point);
// Writes the UTF-8 form of `code_point` to `out` (room for 4 bytes) and returns its length.
size_t EncodeUtf8(char32_t code_point, char* out);

}  // namespace vorlent
