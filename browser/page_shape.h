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
  int16_t index = (TheBrowser.currentView >= 0 && TheBrowser.currentView < kMaxViews)
                      ? TheBrowser.currentView
                      : 0;
  return TheViewTable.views[index];
}

inline int16_t PageRows() {
  int16_t rows = BrowsedView().windowRows;
  if (rows < 1) return 1;
  return rows > kMaxPageLines ? static_cast<int16_t>(kMaxPageLines) : rows;
}

// A page fill goes on after 0, 22 (the record cut to the data length) and 9 (end of file);
// any other status of the last record operation stops it.
inline bool LastStatusTolerated() {
  const int16_t s = TheRecordAccess.status;
  return s == 0 || s == kStatusDataBufferShort || s == kStatusEndOfFile;
}

inline int16_t WindowWidth() {
  return BrowsedView().windowWidth;
}

}  // namespace vorlent
