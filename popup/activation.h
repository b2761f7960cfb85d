// The pop-up activation: everything between the hot key and the return to the interrupted
// program. It prepares the display, saves the screen, reads the description file, opens the
// current view, draws the browser, runs the command loop and puts everything back.
#pragma once

namespace vorlent {

// Called by the host on the hot key; runs one activation to its end.
void RunActivation();

}  // namespace vorlent
