// Typed fields and their text, both ways (see field_text.h). The text of integers, dates,
// times, decimals, money and numerics is the browser's own (views/field_value.h); floats keep
// their shortest round-trip text here, which needs a list of candidates.
#include "tools/butil/field_text.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "tools/butil/key_description.h"
#include "views/field_value.h"

namespace vorlent::butil {
namespace {

using btrieve::KeyType;

// Answers false so that a caller can set the message and return in one expression, also as the
// right side of an || as CheckCsvField does.
bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

bool Integer(const std::string& text, long long* v) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll reports an overflow only through errno and never clears it, so an older error would
  // make a good number fail.
  errno = 0;
  *v = std::strtoll(text.c_str(), &end, 10);
  return *end == '\0' && errno == 0;
}

// Lowest byte first: 258 in 2 bytes becomes 02 01. At most 8 bytes, since a shift by 64 is
// undefined.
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
    // A second point, or any point in a type without decimals, falls through to the refusal below.
    if (c == '.' && !point && places > 0) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      (point ? fraction : whole) += c;
    } else {
      return false;
    }
  }
  // Refuses an empty text, a lone sign and a lone point, while ".5" and "5." both pass for money.
  if (whole.empty() && fraction.empty()) return false;
  // Extra decimals are refused and not rounded, so 1.234 is no money value.
  if (static_cast<int>(fraction.size()) > places) return false;
  // Filling up the decimals lets the point be dropped: with two places 1.5 becomes the digits 150,
  // and 1 becomes 100.
  fraction.resize(places, '0');
  *digits = whole + fraction;
  return true;
}

// Packed decimal: 2 * length - 1 digits, then the sign nibble (F positive, D negative).
bool PackDecimal(const std::string& text, int places, int length, uint8_t* out) {
  bool negative;
  std::string digits;
  if (!DecimalDigits(text, places, &negative, &digits)) return false;
  // A field of 3 bytes has 6 nibbles, 5 of them for digits. Leading zeros are removed before the
  // size is tested, so 0000012 fits wherever 12 does.
  size_t room = 2 * static_cast<size_t>(length) - 1;
  while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
  if (digits.size() > room) return false;
  digits.insert(0, room - digits.size(), '0');
  // The sign joins the digits as a character that lies 13 or 15 above '0', so the loop below packs
  // it like any digit. For -123 in 2 bytes the string is 1, 2, 3 and the sign, giving 12 3D.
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
  // Only the digits count against the length, because the sign shares the last digit's byte.
  // Leading zeros in the text do count here.
  if (!DecimalDigits(text, 0, &negative, &digits) || digits.size() > static_cast<size_t>(length)) {
    return false;
  }
  digits.insert(0, length - digits.size(), '0');
  if (negative) {
    char last = digits.back();
    // In 4 bytes -120 becomes 012} and -123 becomes 012L, as '3' lies two after '1' and L two
    // after J.
    digits.back() = last == '0' ? '}' : static_cast<char>('J' + (last - '1'));
  }
  std::memcpy(out, digits.data(), length);
  return true;
}

// Texts of `v` to try, shortest first: the shortest text at the precision of T (float or
// double, where the field is one), then 1 to 21 significant digits. FormatField takes the
// first that ConvertField turns back into the same bytes.
template <typename T>
void NumberTexts(long double v, std::vector<std::string>* texts) {
  char b[64];
  // The long double form, used for the 8-byte bfloat, relies on the digit loop alone.
  if constexpr (!std::is_same_v<T, long double>) {
    auto r = std::to_chars(b, b + sizeof b, static_cast<T>(v));
    if (r.ec == std::errc()) texts->emplace_back(b, r.ptr);
  }
  // The loop prints v at its full precision, not at that of T. Texts that are too short do no harm
  // here, as FormatField drops those that do not give the bytes back.
  for (int digits = 1; digits <= 21; ++digits) {
    std::snprintf(b, sizeof b, "%.*Lg", digits, v);
    texts->emplace_back(b);
  }
}

// For error messages only, so it stops after 16 bytes and marks the rest with dots.
std::string Hex(const uint8_t* bytes, int n) {
  std::string out;
  char b[4];
  for (int i = 0; i < n && i < 16; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
    out += b;
  }
  if (n > 16) out += " ...";
  return out;
}

// The text the browser's typed fields give too (times with their hundredths, decimals without
// places of their own); none where the bytes hold no value of the type.
void SharedText(const uint8_t* p, const CsvField& f, std::vector<std::string>* texts) {
  char text[kValueTextBytes];
  if (FormatValue(p, f.length, static_cast<int>(f.type), 0, true, 0, text)) {
    texts->emplace_back(text);
  }
}

// The candidate texts of a fixed field's bytes; FormatField keeps the first that converts back.
void Candidates(const uint8_t* p, const CsvField& f, std::vector<std::string>* texts) {
  const int n = f.length;
  const char* c = reinterpret_cast<const char*>(p);
  switch (f.type) {
    case KeyType::kString: {
      int end = n;
      while (end > 0 && c[end - 1] == ' ') --end;
      texts->emplace_back(c, end);
      return;
    }
    case KeyType::kZstring: {
      // The value up to its NUL; where other bytes follow the NUL (what a longer value left),
      // all of them up to the trailing NULs, so that nothing of the file is lost.
      texts->emplace_back(c, strnlen(c, n));
      int end = n;
      while (end > 0 && c[end - 1] == '\0') --end;
      texts->emplace_back(c, end);
      return;
    }
    case KeyType::kLstring:
      texts->emplace_back(c + 1, std::min<int>(p[0], n - 1));
      return;
    case KeyType::kInteger:
    case KeyType::kAutoincrement:
    case KeyType::kUnsignedBinary:
    case KeyType::kLogical:
      SharedText(p, f, texts);
      return;
    case KeyType::kFloat:
      if (n == 4) {
        float v;
        std::memcpy(&v, p, 4);
        NumberTexts<float>(v, texts);
      } else {
        double v;
        std::memcpy(&v, p, 8);
        NumberTexts<double>(v, texts);
      }
      return;
    case KeyType::kBfloat:
      if (n == 4)
        NumberTexts<float>(BfloatNumber(p, n), texts);
      else
        NumberTexts<long double>(BfloatNumber(p, n), texts);
      return;
    case KeyType::kDate:
    case KeyType::kTime:
    case KeyType::kDecimal:
    case KeyType::kMoney:
    case KeyType::kNumeric:
      SharedText(p, f, texts);
      return;
    case KeyType::kOldBinary: {
      int end = n;
      while (end > 0 && c[end - 1] == '\0') --end;
      texts->push_back(BinaryText(std::string_view(c, end)));
      return;
    }
    default: {  // note, lvar: the bytes without trailing NULs
      int end = n;
      while (end > 0 && c[end - 1] == '\0') --end;
      texts->emplace_back(c, end);
      return;
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool CheckCsvField(const CsvField& f, std::string* error) {
  // A skipped column has no type or length to test, so this comes first.
  if (f.skip) return true;
  const char* name = btrieve::KeyTypeName(f.type);
  auto lengths = [&](const char* which) {
    return Fail(error, std::string("a field of type ") + name + " is " + which + " bytes long");
  };
  if (f.rest) {
    // These types take any number of bytes without a fixed layout inside, which a length that
    // changes from record to record requires.
    bool bytes = f.type == KeyType::kString || f.type == KeyType::kOldBinary ||
                 f.type == KeyType::kNote || f.type == KeyType::kLvar;
    return bytes || Fail(error, std::string("a field of type ") + name +
                                    " has a length; * goes with string, note, lvar and binary");
  }
  switch (f.type) {
    case KeyType::kFloat:
    case KeyType::kBfloat:
      // The message is written only when both tests fail; lengths() itself answers false. The 4
      // and 8 here are what Candidates counts on.
      return f.length == 4 || f.length == 8 || lengths("4 or 8");
    case KeyType::kDate:
    case KeyType::kTime:
      return f.length == 4 || lengths("4");
    case KeyType::kInteger:
    case KeyType::kAutoincrement:
    case KeyType::kUnsignedBinary:
      return f.length <= 8 || lengths("1 to 8");
    case KeyType::kLogical:
      return f.length <= 2 || lengths("1 or 2");
    default:
      return true;
  }
}

bool ParseCsvField(const std::string& text, CsvField* field, std::string* error) {
  *field = CsvField();
  field->spec = text;
  if (text == "skip") {
    field->skip = true;
    return true;
  }
  // With no first colon the second search starts at the end and finds nothing, so both positions
  // are npos and the test below refuses the text.
  size_t a = text.find(':'), b = text.find(':', a == std::string::npos ? a : a + 1);
  long offset = 0, length = 0;
  bool rest = b != std::string::npos && text.substr(a + 1, b - a - 1) == "*";
  if (a == std::string::npos || b == std::string::npos ||
      !ParseNumber(text.substr(0, a), 0, 65535, &offset) ||
      !(rest || ParseNumber(text.substr(a + 1, b - a - 1), 1, 65535, &length)) ||
      !ParseKeyType(text.substr(b + 1), &field->type)) {
    return Fail(error,
                "a field is OFFSET:LENGTH:TYPE, OFFSET:*:TYPE or skip, not \"" + text + "\"");
  }
  field->offset = static_cast<uint16_t>(offset);
  field->length = static_cast<uint16_t>(length);
  field->rest = rest;
  // The parts are each valid by now; this tests whether the type goes with the length, so
  // 0:3:float is refused here.
  return CheckCsvField(*field, error);
}

std::string BinaryText(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * bytes.size());
  for (char ch : bytes) {
    auto b = static_cast<uint8_t>(ch);
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

bool BinaryBytes(const std::string& text, std::string* bytes, std::string* error) {
  bytes->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = HexDigit(text[i]), low = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
    if (high < 0 || low < 0) {
      return Fail(error, "\"" + text + "\" is not the hexadecimal digits of a binary field, " +
                             "two a byte");
    }
    *bytes += static_cast<char>((high << 4) | low);
  }
  return true;
}

int FirstControlByte(std::string_view text) {
  for (char ch : text) {
    auto b = static_cast<uint8_t>(ch);
    if (b < 0x20 || b == 0x7F) return b;
  }
  return -1;
}

bool IsTextField(const CsvField& f) {
  switch (f.type) {
    case KeyType::kString:
    case KeyType::kZstring:
    case KeyType::kLstring:
    case KeyType::kNote:
    case KeyType::kLvar:
      return true;
    default:
      return false;
  }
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
      // A value may fill the field without its NUL, as files written by Btrieve hold them.
      if (text.size() > static_cast<size_t>(n)) return bad();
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
    case KeyType::kBfloat:
      // The browser's reading: at the precision of the field, so that a 4-byte float is
      // rounded once, and a bfloat rounded to the nearest value it holds.
      return ParseValue(text.c_str(), static_cast<int>(f.type), n, 0, out) || bad();
    case KeyType::kDate: {
      // An empty date is the all-zero date that files hold for "no date".
      int y, m, d;
      char tail;
      if (n == 4 && text.empty()) {
        std::memset(out, 0, 4);
        return true;
      }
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
    case KeyType::kOldBinary: {
      std::string bytes;
      if (!BinaryBytes(text, &bytes, error)) return false;
      if (bytes.size() > static_cast<size_t>(n)) return bad();
      std::memset(out, 0, n);
      std::memcpy(out, bytes.data(), bytes.size());
      return true;
    }
    default:  // note, lvar: the text's bytes
      if (text.size() > static_cast<size_t>(n)) return bad();
      std::memset(out, 0, n);
      std::memcpy(out, text.data(), text.size());
      return true;
  }
}

bool FormatField(const uint8_t* bytes, const CsvField& f, std::string* text, std::string* error) {
  std::vector<std::string> candidates;
  Candidates(bytes, f, &candidates);
  std::vector<uint8_t> back(f.length);
  for (const std::string& c : candidates) {
    std::string why;
    // The whole field is compared, padding included, so a text is accepted only if loading it
    // restores every byte. The reason in `why` is dropped, because a candidate that fails is
    // normal.
    if (ConvertField(c, f, back.data(), &why) && std::memcmp(back.data(), bytes, f.length) == 0) {
      *text = c;
      return true;
    }
  }
  return Fail(error, "the bytes " + Hex(bytes, f.length) + " are not a " +
                         btrieve::KeyTypeName(f.type) + " that load --csv would give back (save " +
                         "the field as binary to keep them)");
}

}  // namespace vorlent::butil
