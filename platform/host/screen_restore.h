// Putting the program's screen back after a pop-up. The terminal is in the state the pop-up
// drew in (TerminalModes::AppendDrawingState); the cells the pop-up changed are drawn back,
// then the program's margins and origin mode, the cursor (waiting to wrap if it was), the
// character sets and the remaining modes, the pen and the cursor's visibility: each in an
// order that leaves what came before it alone.
#pragma once

#include <string>

#include "platform/host/tracker.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/terminal_caps.h"

namespace vorlent {

// Appends the bytes that bring the terminal back to `screen`. The renderer's pen and cursor
// are unknown afterwards.
void AppendScreenRestore(const TrackedScreen& screen, Renderer& renderer, const TerminalCaps& caps,
                         std::string& out);

}  // namespace vorlent
