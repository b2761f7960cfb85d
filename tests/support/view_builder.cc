// Filling the view table in tests.
#include "tests/support/view_builder.h"

#include <cstring>

namespace vorlent::testing {

// Overwrites one slot of the global view table from a test's description, then rebinds the
// pointers and adjusts the count, so slots can be filled in any order; `index` must be from 0 to
// kMaxViews - 1.
void DefineView(int index, const TestViewDescription& spec,
                std::initializer_list<TestFieldDescription> fields) {
  ViewTable& table = TheViewTable;
  ViewDescription& view = table.views[index];
  // Clears fields left by an earlier definition, and the last byte of each string, which the
  // strncpy calls below never write.
  view = ViewDescription{};
  std::strncpy(view.name, spec.name, sizeof(view.name) - 1);
  std::strncpy(view.dataFileName, spec.dataFileName, sizeof(view.dataFileName) - 1);
  view.recordLength = spec.recordLength;
  view.keyNumber = spec.keyNumber;
  view.pasteField = spec.pasteField;
  view.windowWidth = spec.windowWidth;
  view.windowRows = spec.windowRows;
  int n = 0;
  for (const TestFieldDescription& f : fields) {
    // Fields beyond kMaxFields are dropped.
    if (n == kMaxFields) break;
    FieldDescription& field = view.fields[n++];
    std::strncpy(field.heading, f.heading, sizeof(field.heading) - 1);
    field.offset = f.offset;
    field.length = f.length;
    field.type = f.type;
    field.places = f.places;
  }
  view.fieldCount = static_cast<int16_t>(n);
  for (int i = 0; i < kMaxFields; ++i) view.fieldPointers[i] = &view.fields[i];
  for (int i = 0; i < kMaxViews; ++i) table.viewPointers[i] = &table.views[i];
  // The count never shrinks: slot 2 in an empty table makes it 3, and redefining slot 0 leaves 3.
  if (table.viewCount < index + 1) table.viewCount = static_cast<int16_t>(index + 1);
  table.defaultViewNumber = 1;
}

}  // namespace vorlent::testing
