// The command loop's own actions: leaving, pasting and unloading.
#include "popup/commands.h"

#include "browser/browser_page.h"
#include "popup/paste.h"
#include "popup/popup_state.h"
#include "popup/tsr_host.h"

namespace vorlent {
namespace {

// The paste value of the highlighted line of the page.
const char* HighlightedPasteValue() {
  const int line = ThePage.highlightLine;
  return (line >= 0 && line < kMaxPageLines) ? ThePage.pasteValues[line] : "";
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
  TheHost().Release(ThePopup.residentId);  // a refusal changes nothing here
  LeaveCommandLoop();
}

}  // namespace vorlent
