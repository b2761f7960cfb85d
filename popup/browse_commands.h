// The command loop's browsing keys that need more than a movement: S and V.
#pragma once

namespace vorlent {

// S: the key search; its result does not concern the command loop.
void SearchCommand();
// V: the view switch; leaves when neither the chosen nor the previous view could be opened.
void SwitchViewCommand();

}  // namespace vorlent
