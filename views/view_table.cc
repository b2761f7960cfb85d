// The one view table of the resident program, and the binding of its view and field pointers
// to their fixed slots.
#include "views/view_table.h"

namespace vorlent {

ViewTable TheViewTable;

void BindViewTable() {
  for (int i = 0; i < kMaxViews; ++i) {
    ViewDescription& view = TheViewTable.views[i];
    TheViewTable.viewPointers[i] = &view;
    for (int j = 0; j < kMaxFields; ++j) view.fieldPointers[j] = &view.fields[j];
  }
}

}  // namespace vorlent
