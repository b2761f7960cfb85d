// Code page 437 on a terminal that is not UTF-8: the frames and blocks become the VT100
// line-drawing characters (drawn through the terminal's own alternate character set, where
// double lines are the single ones it has), every other glyph the nearest ASCII character.
#pragma once

#include <cstdint>

namespace vorlent {

// The VT100 line-drawing character ('q' horizontal line, 'l' top-left corner, 'a' shade ...)
// that stands for `code`, or 0 when it has none.
char Cp437LineDrawing(uint8_t code);
// The ASCII character nearest to `code`'s glyph: itself from 20h to 7Eh, letters without their
// accents, '+', '-', '|' for the frames, '#' for blocks.
char Cp437NearestAscii(uint8_t code);

}  // namespace vorlent
