// CSV rows and the conversion of each column's text into a typed field.
#include "tools/butil/csv_import.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tools/butil/key_description.h"

namespace vorlent::butil {
namespace {

using btrieve::KeyType;

bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

bool Integer(const std::string& text, long long* v) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  *v = std::strtoll(text.c_str(), &end, 10);
  return *end == '\0' && errno == 0;
}

void PutLittle(uint64_t v, int n, uint8_t* out) {
  for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Digits of a whole number with an optional sign and, for money, up to two decimals.
bool DecimalDigits(const std::string& text, int places, bool* negative, std::string* digits) {
  size_t i = 0;
  *negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) *negative = text[i++] == '-';
  std::string whole, fraction;
  bool point = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && !point && places > 0) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      (point ? fraction : whole) += c;
    } else {
      return false;
    }
  }
  if (whole.empty() && fraction.empty()) return false;
  if (static_cast<int>(fraction.size()) > places) return false;
  fraction.resize(places, '0');
  *digits = whole + fraction;
  return true;
}

// Packed decimal: 2 * length - 1 digits, then the sign nibble (F positive, D negative).
bool PackDecimal(const std::string& text, int places, int length, uint8_t* out) {
  bool negative;
  std::string digits;
  if (!DecimalDigits(text, places, &negative, &digits)) return false;
  size_t room = 2 * static_cast<size_t>(length) - 1;
  while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
  if (digits.size() > room) return false;
  digits.insert(0, room - digits.size(), '0');
  digits += negative ? static_cast<char>(0x0D + '0') : static_cast<char>(0x0F + '0');
  for (int i = 0; i < length; ++i) {
    out[i] = static_cast<uint8_t>(((digits[2 * i] - '0') << 4) | (digits[2 * i + 1] - '0'));
  }
  return true;
}

// ASCII digits, right-aligned; a negative value overpunches its last digit ('}', 'J'..'R').
bool Numeric(const std::string& text, int length, uint8_t* out) {
  bool negative;
  std::string digits;
  if (!DecimalDigits(text, 0, &negative, &digits) || digits.size() > static_cast<size_t>(length)) {
    return false;
  }
  digits.insert(0, length - digits.size(), '0');
  if (negative) {
    char last = digits.back();
    digits.back() = last == '0' ? '}' : static_cast<char>('J' + (last - '1'));
  }
  std::memcpy(out, digits.data(), length);
  return true;
}

// Microsoft binary format from a double.
bool Bfloat(double v, int length, uint8_t* out) {
  std::memset(out, 0, length);
  if (v == 0) return true;
  int exponent;
  double mantissa = std::frexp(std::fabs(v), &exponent);  // [0.5, 1)
  int biased = exponent + 128;
  if (biased < 1 || biased > 255) return false;
  for (int i = length - 2; i >= 0; --i) {
    mantissa *= 256;
    double whole = std::floor(mantissa);
    out[i] = static_cast<uint8_t>(whole);
    mantissa -= whole;
  }
  out[length - 2] = static_cast<uint8_t>((out[length - 2] & 0x7F) | (v < 0 ? 0x80 : 0));
  out[length - 1] = static_cast<uint8_t>(biased);
  return true;
}

}  // namespace

bool ParseCsvField(const std::string& text, CsvField* field, std::string* error) {
  size_t a = text.find(':'), b = text.find(':', a == std::string::npos ? a : a + 1);
  long offset, length;
  if (a == std::string::npos || b == std::string::npos ||
      !ParseNumber(text.substr(0, a), 0, 65535, &offset) ||
      !ParseNumber(text.substr(a + 1, b - a - 1), 1, 65535, &length) ||
      !ParseKeyType(text.substr(b + 1), &field->type)) {
    return Fail(error, "a field is OFFSET:LENGTH:TYPE, not \"" + text + "\"");
  }
  field->offset = static_cast<uint16_t>(offset);
  field->length = static_cast<uint16_t>(length);
  return true;
}

bool ParseCsv(std::string_view text, std::vector<std::vector<std::string>>* rows,
              std::string* error) {
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, field_started = false;
  size_t line = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        if (c == '\n') ++line;
        field += c;
      }
    } else if (c == '"' && field.empty() && !field_started) {
      quoted = field_started = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
      field_started = false;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      row.push_back(field);
      rows->push_back(row);
      row.clear();
      field.clear();
      field_started = false;
      ++line;
    } else {
      field += c;
      field_started = true;
    }
  }
  if (quoted) return Fail(error, "line " + std::to_string(line) + ": a quoted field does not end");
  if (!field.empty() || !row.empty() || field_started) {
    row.push_back(field);
    rows->push_back(row);
  }
  return true;
}

bool ConvertField(const std::string& text, const CsvField& f, uint8_t* out, std::string* error) {
  const int n = f.length;
  long long i;
  auto bad = [&]() {
    return Fail(error, "\"" + text + "\" is not a " + btrieve::KeyTypeName(f.type) + " of " +
                           std::to_string(n) + " bytes");
  };
  switch (f.type) {
    case KeyType::kString:
      if (text.size() > static_cast<size_t>(n)) return bad();
      std::memset(out, ' ', n);
      std::memcpy(out, text.data(), text.size());
      return true;
    case KeyType::kZstring:
      if (text.size() >= static_cast<size_t>(n)) return bad();
      std::memset(out, 0, n);
      std::memcpy(out, text.data(), text.size());
      return true;
    case KeyType::kLstring:
      if (text.size() >= static_cast<size_t>(n) || text.size() > 255) return bad();
      std::memset(out, 0, n);
      out[0] = static_cast<uint8_t>(text.size());
      std::memcpy(out + 1, text.data(), text.size());
      return true;
    case KeyType::kInteger:
    case KeyType::kAutoincrement: {
      if (!Integer(text, &i) || n > 8) return bad();
      if (n < 8) {
        long long limit = 1LL << (8 * n - 1);
        if (i < -limit || i >= limit) return bad();
      }
      PutLittle(static_cast<uint64_t>(i), n, out);
      return true;
    }
    case KeyType::kUnsignedBinary:
    case KeyType::kLogical: {
      if (f.type == KeyType::kLogical) {
        static const char* const kTrue[] = {"1", "true", "yes", "y", "t", "TRUE", "YES", "Y", "T"};
        static const char* const kFalse[] = {"0", "false", "no", "n", "f", "FALSE", "NO", "N", "F"};
        i = -1;
        for (const char* t : kTrue)
          if (text == t) i = 1;
        for (const char* t : kFalse)
          if (text == t) i = 0;
        if (i < 0 || n > 2) return bad();
        PutLittle(static_cast<uint64_t>(i), n, out);
        return true;
      }
      char* end = nullptr;
      errno = 0;
      unsigned long long u = std::strtoull(text.c_str(), &end, 10);
      if (text.empty() || text[0] == '-' || *end != '\0' || errno != 0 || n > 8) return bad();
      if (n < 8 && (u >> (8 * n)) != 0) return bad();
      PutLittle(u, n, out);
      return true;
    }
    case KeyType::kFloat:
    case KeyType::kBfloat: {
      char* end = nullptr;
      double d = std::strtod(text.c_str(), &end);
      if (text.empty() || *end != '\0' || !std::isfinite(d) || (n != 4 && n != 8)) return bad();
      if (f.type == KeyType::kBfloat) return Bfloat(d, n, out) || bad();
      if (n == 4) {
        float v = static_cast<float>(d);
        std::memcpy(out, &v, 4);
      } else {
        std::memcpy(out, &d, 8);
      }
      return true;
    }
    case KeyType::kDate: {
      int y, m, d;
      char tail;
      if (n != 4 || std::sscanf(text.c_str(), "%d-%d-%d%c", &y, &m, &d, &tail) != 3 || y < 0 ||
          y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) {
        return bad();
      }
      out[0] = static_cast<uint8_t>(d);
      out[1] = static_cast<uint8_t>(m);
      out[2] = static_cast<uint8_t>(y);
      out[3] = static_cast<uint8_t>(y >> 8);
      return true;
    }
    case KeyType::kTime: {
      // HH:MM[:SS[.hh]], all of the text: "1:30pm" or "10:05:07.5" would otherwise load as
      // another time than the one meant.
      int h = 0, m = 0, s = 0, hh = 0, used = 0;
      const char* t = text.c_str();
      bool ok = std::sscanf(t, "%d:%d%n", &h, &m, &used) == 2;
      if (ok && t[used] == ':') {
        int more = 0;
        ok = std::sscanf(t + used, ":%d%n", &s, &more) == 1;
        used += more;
      }
      if (ok && t[used] == '.') {
        ok = std::isdigit(static_cast<unsigned char>(t[used + 1])) &&
             std::isdigit(static_cast<unsigned char>(t[used + 2]));
        if (ok) hh = (t[used + 1] - '0') * 10 + (t[used + 2] - '0');
        used += 3;
      }
      if (n != 4 || !ok || t[used] != '\0' || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 ||
          s > 59) {
        return bad();
      }
      out[0] = static_cast<uint8_t>(hh);
      out[1] = static_cast<uint8_t>(s);
      out[2] = static_cast<uint8_t>(m);
      out[3] = static_cast<uint8_t>(h);
      return true;
    }
    case KeyType::kDecimal:
    case KeyType::kMoney:
      return PackDecimal(text, f.type == KeyType::kMoney ? 2 : 0, n, out) || bad();
    case KeyType::kNumeric:
      return Numeric(text, n, out) || bad();
    default:  // note, lvar, old-style binary: the text's bytes
      if (text.size() > static_cast<size_t>(n)) return bad();
      std::memset(out, 0, n);
      std::memcpy(out, text.data(), text.size());
      return true;
  }
}

bool CsvRecords(std::string_view text, bool skip_header, const std::vector<CsvField>& fields,
                uint16_t record_length, btrieve::RecordList* records, std::string* error) {
  for (const CsvField& f : fields) {
    if (f.offset + f.length > record_length) {
      return Fail(error,
                  "a field lies outside the record of " + std::to_string(record_length) + " bytes");
    }
  }
  std::vector<std::vector<std::string>> rows;
  if (!ParseCsv(text, &rows, error)) return false;
  std::vector<uint8_t> record(record_length);
  for (size_t r = skip_header ? 1 : 0; r < rows.size(); ++r) {
    const std::vector<std::string>& row = rows[r];
    if (row.size() == 1 && row[0].empty()) continue;  // a blank line
    if (row.size() != fields.size()) {
      return Fail(error, "row " + std::to_string(r + 1) + " has " + std::to_string(row.size()) +
                             " columns; " + std::to_string(fields.size()) + " fields are given");
    }
    std::fill(record.begin(), record.end(), 0);
    for (size_t c = 0; c < fields.size(); ++c) {
      std::string why;
      if (!ConvertField(row[c], fields[c], &record[fields[c].offset], &why)) {
        return Fail(error, "row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) +
                               ": " + why);
      }
    }
    records->Add(record.data(), record.size());
  }
  return true;
}

}  // namespace vorlent::butil
