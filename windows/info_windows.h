// The error message, About and Help windows. Each is one modal call that explodes its window
// over the screen, waits for Esc and puts back the screen under itself and its shadow.
#pragma once

namespace vorlent {

// Shows `text` (at most 75 characters) in the red error window until Esc.
void ShowErrorMessage(const char* text);
void ShowAbout();
void ShowHelp();

}  // namespace vorlent
