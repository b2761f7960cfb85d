// The command loop's keys: a table from KeyCode to the action that the key runs. An action that
// ends the activation calls LeaveCommandLoop (popup/popup_state.h).
#pragma once

#include "screen/video.h"

namespace vorlent {

using CommandAction = void (*)();

struct Command {
  KeyCode key;  // letters in upper case
  CommandAction action;
};

// The action of `key` (letters already upper-cased), or nullptr when the key does nothing.
CommandAction FindCommand(KeyCode key);

}  // namespace vorlent
