// PC text attributes as terminal styles, and terminal colours as the nearest of the PC's 16.
// A PC attribute is background x 16 + foreground with the PC's colour numbers (1 blue, 4 red);
// the terminal's ANSI colours number them the other way round (1 red, 4 blue).
#pragma once

#include <cstdint>

#include "platform/terminal/term_cell.h"

namespace vorlent {

// The ANSI colour index of PC colour `pc` (0..15), and back.
int PcToAnsiColour(int pc);
int AnsiToPcColour(int ansi);

// How a cell of attribute `attribute` looks on a terminal of `colours` colours (0: none).
// `monochrome`: the monochrome adapter's meanings (underline, intensity, reverse). Bit 7 is a
// bright background when `bright_backgrounds`, else blinking.
TermStyle PcAttributeStyle(uint8_t attribute, bool monochrome, bool bright_backgrounds,
                           int colours);

// The PC colour (0..15) nearest to `colour`; `fallback` for the terminal's default colour.
int NearestPcColour(const TermColour& colour, int fallback);

// The red, green and blue of xterm's colour `index` (0..255).
void XtermColourRgb(int index, int* r, int* g, int* b);

}  // namespace vorlent
