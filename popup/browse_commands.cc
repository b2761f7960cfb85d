// S and V in the command loop.
#include "popup/browse_commands.h"

#include "browser/search.h"
#include "browser/view_switch.h"
#include "popup/popup_state.h"

namespace vorlent {

void SearchCommand() {
  SearchByKey();
}

void SwitchViewCommand() {
  if (SwitchView() != 0) LeaveCommandLoop();
}

}  // namespace vorlent
