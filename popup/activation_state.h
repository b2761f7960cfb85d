// The state of one activation that the command loop and its commands share.
#pragma once

#include <cstdint>

namespace vorlent {

struct ActivationState {
  int16_t savedPage = 0;    // the display page active at entry when not 0; 0: none to restore
  int16_t pasteLength = 0;  // length of the text in PasteBuffer, without the NUL
  int16_t leave = 0;        // set when the command loop is to end
};

extern ActivationState TheActivation;

// Ends the command loop after the current command.
inline void LeaveCommandLoop() {
  TheActivation.leave = 1;
}

}  // namespace vorlent
