// Typed fields as SQLite values (see sqlite_columns.h).
#include "tools/butil/sqlite_columns.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vorlent::butil {
namespace {

using btrieve::KeyType;

// Whether the text `text`, read as load --csv reads it, gives back the field's `bytes`.
bool ReadsBack(const std::string& text, const CsvField& field, std::string_view bytes) {
  std::vector<uint8_t> back(field.length);
  std::string ignored;
  return ConvertField(text, field, back.data(), &ignored) &&
         std::memcmp(back.data(), bytes.data(), bytes.size()) == 0;
}

void Blob(std::string_view bytes, SqlValue* value) {
  value->kind = SqlValue::Kind::kBlob;
  value->blob = bytes;
}

// Code page text as UTF-8; a NUL, which SQLite's text functions take for the text's end, or
// text the conversion refuses keeps the field's bytes.
void Text(std::string_view text, std::string_view bytes, const TextEncoding& utf8,
          SqlValue* value) {
  std::string ignored;
  if (text.find('\0') != std::string_view::npos || !utf8.FromCodePage(text, &value->text, &ignored))
    return Blob(bytes, value);
  value->kind = SqlValue::Kind::kText;
}

void Integer(const std::string& text, const CsvField& field, std::string_view bytes,
             SqlValue* value) {
  errno = 0;
  char* end = nullptr;
  if (field.type == KeyType::kUnsignedBinary || field.type == KeyType::kLogical) {
    unsigned long long u = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || u > static_cast<unsigned long long>(INT64_MAX))
      return Blob(bytes, value);
    value->integer = static_cast<int64_t>(u);
  } else {
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return Blob(bytes, value);
    value->integer = v;
  }
  value->kind = SqlValue::Kind::kInteger;
}

// The double of the field's text, kept where its own shortest text reads back into the same
// bytes (an 8-byte bfloat holds more bits than a double) and SQLite keeps it as it is.
void Real(const std::string& text, const CsvField& field, std::string_view bytes, SqlValue* value) {
  char* end = nullptr;
  double d = std::strtod(text.c_str(), &end);
  char b[64];
  auto r = std::to_chars(b, b + sizeof b, d);
  if (*end != '\0' || !std::isfinite(d) || (d == 0 && std::signbit(d)) || r.ec != std::errc() ||
      !ReadsBack(std::string(b, r.ptr), field, bytes)) {
    return Blob(bytes, value);
  }
  value->kind = SqlValue::Kind::kReal;
  value->real = d;
}

}  // namespace

SqlType ColumnType(const CsvField& f) {
  switch (f.type) {
    case KeyType::kInteger:
    case KeyType::kAutoincrement:
    case KeyType::kUnsignedBinary:
    case KeyType::kLogical:
      return SqlType::kInteger;
    case KeyType::kFloat:
    case KeyType::kBfloat:
      return SqlType::kReal;
    case KeyType::kOldBinary:
      return SqlType::kBlob;
    default:
      return SqlType::kText;
  }
}

const char* SqlTypeName(SqlType type) {
  switch (type) {
    case SqlType::kInteger:
      return "INTEGER";
    case SqlType::kReal:
      return "REAL";
    case SqlType::kText:
      return "TEXT";
    case SqlType::kBlob:
      break;
  }
  return "BLOB";
}

void FieldValue(std::string_view record, const CsvField& f, const TextEncoding& utf8,
                SqlValue* value) {
  value->kind = SqlValue::Kind::kNull;
  size_t end = f.rest ? record.size() : f.offset + size_t{f.length};
  if (f.skip || f.offset > record.size() || end > record.size()) return;
  std::string_view bytes = record.substr(f.offset, end - f.offset);
  SqlType type = ColumnType(f);
  if (type == SqlType::kBlob) return Blob(bytes, value);
  if (f.rest) return Text(bytes, bytes, utf8, value);
  std::string text, ignored;
  if (!FormatField(reinterpret_cast<const uint8_t*>(bytes.data()), f, &text, &ignored))
    return Blob(bytes, value);
  switch (type) {
    case SqlType::kInteger:
      return Integer(text, f, bytes, value);
    case SqlType::kReal:
      return Real(text, f, bytes, value);
    default:
      break;
  }
  if (IsTextField(f)) return Text(text, bytes, utf8, value);
  // The all-zero date, "no date", is the one empty text of these types.
  if (text.empty()) return;
  value->kind = SqlValue::Kind::kText;
  value->text = std::move(text);
}

}  // namespace vorlent::butil
