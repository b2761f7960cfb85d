// What the pop-up keeps: the values that last from one activation to the next, and the state of
// the one activation that runs, which the command loop and its commands share.
#pragma once

#include <cstdint>

namespace vorlent {

// As many keystrokes as the host queues for one paste (the value, carriage return and line
// feed), and the NUL.
inline constexpr int kPasteBufferBytes = 79;

// Set afresh when an activation starts.
struct ActivationState {
  int savedPage = 0;    // the display page active at entry when not 0; 0: none to restore
  int pasteLength = 0;  // length of the text in pasteBuffer, without the NUL
  bool leave = false;   // set when the command loop is to end
};

struct PopupState {
  // The id word the host gave this copy (or the resident copy's, when one was found): filled
  // from the host's answer to CheckResident at start-up; the activation hands it to Release and
  // StuffKeyboard.
  uint16_t residentId = 0;
  bool aboutPending = true;  // until the About window has been shown once
  ActivationState activation;
  // The keystrokes handed to the host by Paste: the paste value, carriage return, line feed.
  char pasteBuffer[kPasteBufferBytes] = {};
};

extern PopupState ThePopup;

// Ends the command loop after the current command.
inline void LeaveCommandLoop() {
  ThePopup.activation.leave = true;
}

}  // namespace vorlent
