// How a CSV file maps onto records, shared by `load --csv` and `save --csv`: one field per
// column, a heading line or none, the delimiter, and the encoding of string fields' text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/butil/field_text.h"
#include "tools/butil/text_encoding.h"

namespace vorlent::butil {

struct CsvFormat {
  std::vector<CsvField> fields;
  // One per field, in CP437: a view's headings, or else each field as written.
  std::vector<std::string> headings;
  bool header = false;  // load skips the first line; save writes the headings there
  char delimiter = ',';
  std::shared_ptr<const TextEncoding> encoding;  // none: bytes as they are
  // Text fields go out byte for byte, control bytes included (--encoding cp437); otherwise a
  // text field holding one is refused, as no CSV text column carries it.
  bool raw_text = false;

  // "row R, column C: " for messages about one value.
  static std::string Where(size_t row, size_t column) {
    return "row " + std::to_string(row) + ", column " + std::to_string(column) + ": ";
  }
};

}  // namespace vorlent::butil
