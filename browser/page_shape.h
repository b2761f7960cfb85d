// The shape of the page the movement and search commands work on: the current view's window
// rows (kept within the page's lines) and its window width.
#pragma once

#include <cstdint>

#include "browser/browser_page.h"
#include "recmgr/record_manager_call.h"
#include "recmgr/record_operations.h"
#include "views/view_table.h"

namespace vorlent {

inline const ViewDescription& BrowsedView() {
  int index = (TheBrowser.currentView >= 0 && TheBrowser.currentView < kMaxViews)
                  ? TheBrowser.currentView
                  : 0;
  return TheViewTable.views[index];
}

// The page's record lines: between 1 and kMaxPageLines whatever the view says.
inline int PageRows() {
  int rows = BrowsedView().windowRows;
  if (rows < 1) return 1;
  return rows > kMaxPageLines ? kMaxPageLines : rows;
}

// A page fill goes on after 0, 22 (the record cut to the data length) and 9 (end of file);
// any other status of the last record operation stops it.
inline bool LastStatusTolerated() {
  const int s = TheRecordAccess.status;
  return s == 0 || s == kStatusDataBufferShort || s == kStatusEndOfFile;
}

inline int WindowWidth() {
  return BrowsedView().windowWidth;
}

}  // namespace vorlent
