// The command loop's own actions: leaving, pasting and unloading.
#pragma once

namespace vorlent {

// Esc and E.
void Leave();
// Enter and P: types the highlighted line's paste value, then leaves.
void PasteAndLeave();
// U: asks the host to remove the resident program, then leaves; the exit steps still run.
void UnloadAndLeave();

}  // namespace vorlent
