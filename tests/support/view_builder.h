// Filling the view table in tests without a description file: one call per view.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "views/view_table.h"

namespace vorlent::testing {

struct TestFieldDescription {
  const char* heading;
  int16_t offset;  // 1-based, as in the description file
  int16_t length;
  int16_t type = 0;
  int16_t places = 0;
};

struct TestViewDescription {
  const char* dataFileName = "PARTS.DAT";
  int16_t recordLength = 100;
  int16_t windowWidth = 40;
  int16_t windowRows = 5;
  int16_t pasteField = 0;
  int16_t keyNumber = 0;
  const char* name = "Parts";
};

// Puts the view into slot `index`, binds every pointer, and makes the table hold index + 1
// views at least, with view 1 as the default.
void DefineView(int index, const TestViewDescription& view,
                std::initializer_list<TestFieldDescription> fields);

}  // namespace vorlent::testing
