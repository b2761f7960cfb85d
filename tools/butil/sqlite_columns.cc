// Typed fields as SQLite values (see sqlite_columns.h).
#include "tools/butil/sqlite_columns.h"

#include <algorithm>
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
  if (text.find('\0') != std::string_view::npos) return Blob(bytes, value);
  value->kind = SqlValue::Kind::kText;
  // ASCII is the same in both: most text needs no conversion.
  if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
    value->text.assign(text);
    return;
  }
  std::string ignored;
  if (!utf8.FromCodePage(text, &value->text, &ignored)) Blob(bytes, value);
}

// Every byte pattern of an integer field is a value: read straight from its bytes. A logical
// field is one of 0 and 1, as load --csv reads it. Read here rather than through FormatField:
// SQLite wants the number itself, and its text (made, tried back through ConvertField, then
// read again) would cost that work for every integer of every record exported.
void Integer(const CsvField& field, std::string_view bytes, SqlValue* value) {
  uint64_t u = 0;
  for (size_t i = bytes.size(); i-- > 0;) u = (u << 8) | static_cast<uint8_t>(bytes[i]);
  const bool is_signed = field.type == KeyType::kInteger || field.type == KeyType::kAutoincrement;
  const size_t bits = 8 * bytes.size();
  if (is_signed && bits < 64 && ((u >> (bits - 1)) & 1)) u |= ~uint64_t{0} << bits;
  if ((!is_signed && u > static_cast<uint64_t>(INT64_MAX)) ||
      (field.type == KeyType::kLogical && u > 1)) {
    return Blob(bytes, value);
  }
  value->kind = SqlValue::Kind::kInteger;
  value->integer = static_cast<int64_t>(u);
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
  if (type == SqlType::kInteger) return Integer(f, bytes, value);
  std::string text, ignored;
  if (!FormatField(reinterpret_cast<const uint8_t*>(bytes.data()), f, &text, &ignored))
    return Blob(bytes, value);
  if (type == SqlType::kReal) return Real(text, f, bytes, value);
  if (IsTextField(f)) return Text(text, bytes, utf8, value);
  // The all-zero date, "no date", is the one empty text of these types.
  if (text.empty()) return;
  value->kind = SqlValue::Kind::kText;
  value->text = std::move(text);
}

}  // namespace vorlent::butil
