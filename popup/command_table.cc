// The key table of the command loop. A key that is not listed is ignored.
#include "popup/command_table.h"

#include "browser/navigation.h"
#include "popup/browse_commands.h"
#include "popup/commands.h"
#include "windows/info_windows.h"

namespace vorlent {
namespace {

// Pairs key codes with argument-less functions. FindCommand looks a key up here and hands the
// function back uncalled; RunCommandLoop then calls it. Letters need only their upper-case entry
// because ReadCommandKey folds them first: 's' arrives as 'S' and runs SearchCommand.
constexpr Command kCommands[] = {
    // clang-format off
    {keys::kEnter, PasteAndLeave},    {keys::kEsc, Leave},
    {'E', Leave},                     {'P', PasteAndLeave},
    {'U', UnloadAndLeave},            {'A', ShowAbout},
    {'H', ShowHelp},                  {'S', SearchCommand},
    {'V', SwitchViewCommand},         {'4', ScrollLeftTen},
    {'6', ScrollRightTen},            {keys::kHome, HighlightTop},
    {keys::kUp, LineUp},              {keys::kPgUp, PageUp},
    {keys::kLeft, ScrollLeft},        {keys::kRight, ScrollRight},
    {keys::kEnd, HighlightBottom},    {keys::kDown, LineDown},
    {keys::kPgDn, PageDown},          {keys::kCtrlLeft, ScrollLeftEnd},
    {keys::kCtrlRight, ScrollRightEnd}, {keys::kCtrlEnd, LastPage},
    {keys::kCtrlHome, FirstPage},
    // clang-format on
};

}  // namespace

CommandAction FindCommand(KeyCode key) {
  // The scan stops at the first match, so a second entry for the same key would never run.
  for (const Command& command : kCommands) {
    if (command.key == key) return command.action;
  }
  // RunCommandLoop tests for this and goes on to the next key.
  return nullptr;
}

}  // namespace vorlent
