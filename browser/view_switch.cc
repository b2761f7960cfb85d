// V of the browser: the view switch, which offers the list of views and opens the chosen one,
// falling back to the previous one.
#include "browser/view_switch.h"

#include "browser/browser_page.h"
#include "browser/browser_window.h"
#include "recmgr/record_operations.h"
#include "screen/pick_list.h"
#include "screen/whole_screen.h"
#include "views/view_table.h"

namespace vorlent {
namespace {

struct ViewSwitchState {
  const char* viewNames[kMaxViews];
};
ViewSwitchState viewSwitch;

}  // namespace

int16_t SwitchView() {
  int count = TheViewTable.viewCount;
  if (count > kMaxViews) count = kMaxViews;
  for (int i = 0; i < count; ++i) viewSwitch.viewNames[i] = TheViewTable.views[i].name;
  int chosen = PickList(viewSwitch.viewNames, " Views ", count - 1, 1, 20);
  if (chosen < 0) return 0;

  RecordClose();
  int previous = TheBrowser.currentView;
  TheBrowser.currentView = chosen;
  if (OpenView() != 0) {
    // The chosen view may have failed after its Open succeeded; close its file so that the
    // previous view's Open does not leave it open behind the record manager's back.
    RecordClose();
    TheBrowser.currentView = previous;
    if (OpenView() != 0) return 1;
  }
  RestoreWholeScreen();
  DrawBrowserWindow();
  DrawPage();
  DrawEndMarkers();
  return 0;
}

}  // namespace vorlent
