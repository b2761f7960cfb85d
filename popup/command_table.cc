// The key table of the command loop. A key that is not listed is ignored.
#include "popup/command_table.h"

#include "popup/commands.h"
#include "windows/info_windows.h"

namespace vorlent {
namespace {

constexpr Command kCommands[] = {
    {keys::kEnter, PasteAndLeave}, {keys::kEsc, Leave}, {'E', Leave},    {'P', PasteAndLeave},
    {'U', UnloadAndLeave},         {'A', ShowAbout},    {'H', ShowHelp},
};

}  // namespace

CommandAction FindCommand(KeyCode key) {
  for (const Command& command : kCommands) {
    if (command.key == key) return command.action;
  }
  return nullptr;
}

}  // namespace vorlent
