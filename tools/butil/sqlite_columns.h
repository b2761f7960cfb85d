// The SQLite column of a typed field (`save --sqlite`), and the value a record's field takes
// there. Integer kinds are INTEGER, float and bfloat REAL, text kinds TEXT in UTF-8 (from the
// files' code page 437), dates, times, decimals, money and numerics TEXT as save --csv writes
// them (so a decimal stays exact), binary fields BLOB. A value is always what load --csv would
// turn back into the field's bytes; where the column's type has no such value (an invalid
// date, a float that is not a number, an unsigned value beyond the signed 64-bit range, text
// holding a NUL, -0.0, which SQLite keeps as 0) the field's bytes go in as a BLOB instead, so
// nothing is changed on the way. The all-zero date and a field beyond a short record's end are
// NULL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/butil/field_text.h"
#include "tools/butil/text_encoding.h"

namespace vorlent::butil {

enum class SqlType { kInteger, kReal, kText, kBlob };

// The declared type of the column, as CREATE TABLE names it.
SqlType ColumnType(const CsvField& field);
const char* SqlTypeName(SqlType type);

struct SqlValue {
  enum class Kind { kNull, kInteger, kReal, kText, kBlob };
  Kind kind = Kind::kNull;
  int64_t integer = 0;
  double real = 0;
  std::string text;       // kText: UTF-8
  std::string_view blob;  // kBlob: the field's bytes, inside the record
};

// The value of `field` in `record`. `utf8` converts the code page's text.
void FieldValue(std::string_view record, const CsvField& field, const TextEncoding& utf8,
                SqlValue* value);

}  // namespace vorlent::butil
