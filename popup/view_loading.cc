// Reading the description file at every activation, and the view the activation shows: the
// default view at the first activation, afterwards the view that was current when the previous
// activation ended.
#include "popup/view_loading.h"

#include "browser/browser_page.h"
#include "popup/popup_state.h"
#include "popup/tsr_host.h"
#include "views/view_table.h"
#include "windows/info_windows.h"

namespace vorlent {

bool LoadViewsForActivation() {
  if (LoadDescriptionFile() != 0) {
    ShowErrorMessage("Error reading description file.");
    TheHost().Release(ThePopup.residentId);  // a refusal changes nothing here
    return false;
  }
  // An edited file may hold fewer views than before; the slot that the current view named is then
  // no view of the file, so the default view is shown instead.
  if (TheBrowser.currentView < 0 || TheBrowser.currentView >= TheViewTable.viewCount) {
    TheBrowser.currentView = TheViewTable.defaultViewNumber - 1;
  }
  return true;
}

}  // namespace vorlent
