// The pop-up activation: everything between the hot key and the return to the interrupted
// program. It prepares the display, saves the screen, reads the description file, opens the
// current view, draws the browser, runs the command loop and puts everything back.
#pragma once

#include <cstdint>

#include "platform/pc/pc.h"

namespace vorlent {

// As many keystrokes as the host queues for one paste (the value, carriage return and line
// feed), and the NUL.
inline constexpr int kPasteBufferBytes = 79;

// Kept across activations.
extern int16_t AboutPending;  // set until the About window has been shown once

extern char PasteBuffer[kPasteBufferBytes];

// Called by the host on the hot key; runs one activation to its end.
void RunActivation();

}  // namespace vorlent
