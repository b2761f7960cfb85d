// The view being browsed, and the page shape the movement and search commands take from it.
#pragma once

#include <cstdint>

#include "browser/browser_page.h"
#include "popup/activation.h"
#include "views/view_table.h"

namespace vorlent {

// The view CurrentView names; the first slot while CurrentView is out of range, so that a
// stray index never reads outside the table.
inline const ViewDescription& CurrentViewDescription() {
  int16_t index = (CurrentView >= 0 && CurrentView < kMaxViews) ? CurrentView : 0;
  return TheViewTable.views[index];
}

// The window rows of the current view, kept within the page's lines.
inline int16_t PageRows() {
  int16_t rows = CurrentViewDescription().windowRows;
  if (rows < 1) return 1;
  return rows > kMaxPageLines ? static_cast<int16_t>(kMaxPageLines) : rows;
}

inline int16_t WindowWidth() {
  return CurrentViewDescription().windowWidth;
}

}  // namespace vorlent
