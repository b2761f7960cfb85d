// The command loop's own actions: leaving, pasting and unloading.
#include "popup/commands.h"

#include "popup/activation_state.h"
#include "popup/paste.h"
#include "startup/startup.h"
#include "startup/tsr_host.h"

namespace vorlent {
namespace {

// The paste value of the highlighted line. Until the browser builds pages, there is none.
const char* HighlightedPasteValue() {
  return "";
}

}  // namespace

void Leave() {
  LeaveCommandLoop();
}

void PasteAndLeave() {
  Paste(HighlightedPasteValue());
  LeaveCommandLoop();
}

void UnloadAndLeave() {
  TheHost().Release(ResidentId);  // a refusal changes nothing here
  LeaveCommandLoop();
}

}  // namespace vorlent
