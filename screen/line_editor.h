// One line of text typed and edited in place, in overwrite or insert mode.
#pragma once

#include <cstdint>

#include "screen/video.h"

namespace vorlent {

// Edits `text` (room for max_length + 1 bytes) at column, row. Returns the key that ended the
// edit: Enter (13), with the edited text in `text`, or Esc (27), with `text` untouched.
// The bell of a refused key, written to standard output.
void Beep();

KeyCode EditLine(int column, int row, int background, int foreground, char* text, int max_length);

}  // namespace vorlent
