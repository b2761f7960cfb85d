// Typed field values as text and back (see field_value.h). Everything works in fixed buffers
// on the stack; floats are written and read with the C library's printf and strtod families.
#include "views/field_value.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vorlent {
namespace {

namespace t = field_type;

// The width of the uint64_t that GetLittle and PutLittle work in; integer fields longer than this
// are refused before any shifting.
constexpr int kMaxIntegerBytes = 8;
constexpr int kFloatDigits = 9;        // enough for every float to read back
constexpr int kDoubleDigits = 17;      // and every double
constexpr int kLongDoubleDigits = 21;  // and every 8-byte bfloat's 56-bit mantissa
// Sizes the digit buffers of packed and numeric fields alike, so every function that fills one
// checks its digit count against this first.
constexpr int kMaxPackedDigits = kMaxValueDigits;
constexpr int kCurrencyPlaces = 4;
constexpr int kMoneyPlaces = 2;
// Mantissas are taken in [0.5, 1), so 1.0 is 0.5 * 2^1 and carries the exponent byte 129. An
// exponent byte of 0 is kept for zero.
constexpr int kBfloatBias = 128;

// Starts at the last byte, the most significant: 34 12 gives 0x1234. More than 8 bytes would push
// the highest ones out of the result.
uint64_t GetLittle(const uint8_t* in, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | in[i];
  return v;
}

// Bits above the n bytes are dropped, which lets ParseWhole pass a negated 64-bit magnitude for a
// field of any length. n must not exceed 8, or the shift would be undefined.
void PutLittle(uint64_t v, int n, uint8_t* out) {
  for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

int64_t SignedLittle(const uint8_t* in, int n) {
  uint64_t u = GetLittle(in, n);
  // Copies the field's top bit into all higher bits: the single byte FE becomes FF..FE, which is
  // -2. Eight bytes need no extension, and shifting by 64 would be undefined.
  if (n < kMaxIntegerBytes && ((u >> (8 * n - 1)) & 1)) u |= ~uint64_t{0} << (8 * n);
  return static_cast<int64_t>(u);
}

// v * 2^exponent, exactly while the result stays a normal number.
long double Scale(long double v, int exponent) {
  for (; exponent > 0; --exponent) v *= 2;
  for (; exponent < 0; ++exponent) v /= 2;
  return v;
}

bool IsFinite(long double v) {
  // NaN differs from itself, and infinity minus infinity is NaN, so each fails one of the two
  // tests.
  return v == v && v - v == 0;
}

// Writes the sign, then `digits` (count of them) with a point before the last `places`:
// leading zeros dropped down to one before the point, or added up to it.
void PlacedDigits(bool negative, const char* digits, int count, int places, char* out) {
  // Padding guarantees one digit before the point: the digit 5 with four places becomes 00005 and
  // is written 0.0005.
  char all[kMaxPackedDigits + 2];
  int n = 0;
  for (int pad = count; pad < places + 1; ++pad) all[n++] = '0';
  std::memcpy(all + n, digits, static_cast<size_t>(count));
  n += count;
  // Skipping zeros stops while places + 1 digits remain, so 0001234 with two places gives 12.34
  // and 0000005 gives 0.05.
  int first = 0;
  while (n - first > places + 1 && all[first] == '0') ++first;
  int o = 0;
  if (negative) out[o++] = '-';
  for (int i = first; i < n; ++i) {
    // The point goes in when exactly `places` digits are left to write; with no places there is
    // none.
    if (places > 0 && n - i == places) out[o++] = '.';
    out[o++] = all[i];
  }
  out[o] = '\0';
}

// The fewest significant digits (at most `limit`) whose text reads back as `v` through
// `read`, which gives the number at the field's own precision.
template <typename Read>
void ShortestText(long double v, int limit, Read read, char* out) {
  // Handled apart because a NaN never compares equal, so the read-back loop could not recognise
  // it.
  if (!IsFinite(v)) {
    std::snprintf(out, kValueTextBytes, "%s", v != v ? "nan" : v < 0 ? "-inf" : "inf");
    return;
  }
  // When no text reads back as `v`, the one with `limit` digits stays in `out`. That is the normal
  // end when a caller has lowered the limit to fit a column.
  for (int digits = 1; digits <= limit; ++digits) {
    std::snprintf(out, kValueTextBytes, "%.*Lg", digits, v);
    if (read(out) == v) return;
  }
}

bool FormatFloat(const uint8_t* p, int n, int type, int digits, char* out) {
  if (n != 4 && n != 8) return false;
  long double v;
  int limit;
  // Both widths of both formats are widened to long double here, so that one search serves them
  // all; `limit` keeps what the stored width needs.
  if (type == t::kBfloat) {
    v = BfloatNumber(p, n);
    limit = n == 4 ? kFloatDigits : kLongDoubleDigits;
  } else if (n == 4) {
    float f;
    std::memcpy(&f, p, 4);
    v = f;
    limit = kFloatDigits;
  } else {
    double d;
    std::memcpy(&d, p, 8);
    v = d;
    limit = kDoubleDigits;
  }
  // A `digits` of 0 leaves the full limit, and a larger one than the type needs changes nothing.
  if (digits > 0 && digits < limit) limit = digits;
  // Reading back must round to the stored precision: the float nearest 0.1 matches "0.1" through
  // strtof, but not through strtold. A 4-byte bfloat has 24 significant bits like a float, so it
  // shares this branch.
  if (n == 4) {
    ShortestText(
        v, limit, [](const char* s) -> long double { return std::strtof(s, nullptr); }, out);
  } else if (type == t::kBfloat) {
    ShortestText(
        v, limit, [](const char* s) { return std::strtold(s, nullptr); }, out);
  } else {
    ShortestText(
        v, limit, [](const char* s) -> long double { return std::strtod(s, nullptr); }, out);
  }
  return true;
}

bool FormatPacked(const uint8_t* p, int n, int places, char* out) {
  // Two digits a byte, less the low half of the last byte, which holds the sign: 3 bytes hold 5
  // digits.
  const int count = 2 * n - 1;
  if (count > kMaxPackedDigits || places > count) return false;
  char digits[kMaxPackedDigits];
  for (int i = 0; i < count; ++i) {
    // Even positions are the high half of a byte: 12 34 5D holds the digits 12345 and the sign D,
    // and with two places reads -123.45.
    int nibble = (p[i / 2] >> (i % 2 ? 0 : 4)) & 0xF;
    if (nibble > 9) return false;
    digits[i] = static_cast<char>('0' + nibble);
  }
  const int sign = p[n - 1] & 0xF;
  // A to F are all taken as a sign, and D alone means negative. A decimal digit here means the
  // bytes are not a packed number.
  if (sign <= 9) return false;
  PlacedDigits(sign == 0xD, digits, count, places, out);
  return true;
}

// ASCII digits whose last byte may carry the sign: '{' and 'A'..'I' positive 0..9, '}' and
// 'J'..'R' negative 0..9.
bool FormatNumeric(const uint8_t* p, int n, int places, char* out) {
  if (n > kMaxPackedDigits || places > n) return false;
  char digits[kMaxPackedDigits];
  bool negative = false;
  for (int i = 0; i < n; ++i) {
    char c = static_cast<char>(p[i]);
    // Only the last byte is translated: 12N is -125, since N lies four after J and so stands for
    // 5.
    if (i == n - 1 && (c == '}' || (c >= 'J' && c <= 'R'))) {
      negative = true;
      c = c == '}' ? '0' : static_cast<char>('1' + (c - 'J'));
    } else if (i == n - 1 && (c == '{' || (c >= 'A' && c <= 'I'))) {
      c = c == '{' ? '0' : static_cast<char>('1' + (c - 'A'));
    }
    // Tested after the translation, so a sign letter in an earlier byte, a blank or a separate
    // minus sign fails the whole field.
    if (c < '0' || c > '9') return false;
    digits[i] = c;
  }
  PlacedDigits(negative, digits, n, places, out);
  return true;
}

// The field is a signed count of ten-thousandths: 12345 is written 1.2345.
bool FormatCurrency(const uint8_t* p, int n, char* out) {
  if (n != kMaxIntegerBytes) return false;
  int64_t v = SignedLittle(p, n);
  char digits[24];
  // The magnitude's digits, without a sign: the most negative value has no positive twin.
  uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  int count =
      std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(magnitude));
  PlacedDigits(v < 0, digits, count, kCurrencyPlaces, out);
  return true;
}

// Reads an optional sign and digits with at most `places` decimals after a point into
// `digits` (as many decimals as `places`, zeros added). False for anything else.
bool ReadPlacedDigits(const char* text, int places, bool* negative, char* digits, int room,
                      int* count) {
  *negative = false;
  if (*text == '-' || *text == '+') *negative = *text++ == '-';
  int n = 0, decimals = 0;
  bool point = false, any = false;
  for (; *text != '\0'; ++text) {
    // A second point, or any point when `places` is 0, falls through to the digit test and is
    // refused. Both ".5" and "5." pass when places are allowed.
    if (*text == '.' && !point && places > 0) {
      point = true;
      continue;
    }
    if (*text < '0' || *text > '9') return false;
    if (point && ++decimals > places) return false;
    any = true;
    // Zeros after the point are kept, because they hold a place: "0.05" with two places stores 05.
    // A plain "0" stores no digits at all, so callers must take a count of 0 as zero.
    if (n == 0 && *text == '0' && !point) continue;  // leading zeros take no room
    if (n >= room) return false;
    digits[n++] = *text;
  }
  // Refuses empty text, a lone sign and a lone point.
  if (!any) return false;
  // Brings the number to the field's scale: "1.5" with two places becomes 150. The added zeros
  // need room too, so a number may fail here although its own digits fitted.
  for (; decimals < places; ++decimals) {
    if (n >= room) return false;
    digits[n++] = '0';
  }
  *count = n;
  return true;
}

// A decimal number of up to 19 digits as an unsigned magnitude; false when it is larger.
bool DigitsValue(const char* digits, int count, uint64_t* value) {
  uint64_t v = 0;
  for (int i = 0; i < count; ++i) {
    int d = digits[i] - '0';
    // Tests before multiplying, since v * 10 + d would wrap around unnoticed. No digits give 0.
    if (v > (~uint64_t{0} - static_cast<uint64_t>(d)) / 10) return false;
    v = v * 10 + static_cast<uint64_t>(d);
  }
  *value = v;
  return true;
}

bool ParseWhole(const char* text, int type, int length, int places, uint8_t* out) {
  // Keeps the shifts by `bits` and `bits - 1` below within 0 to 63.
  if (length < 1 || length > kMaxIntegerBytes) return false;
  bool negative;
  char digits[kMaxPackedDigits];
  int count;
  if (!ReadPlacedDigits(text, places, &negative, digits, kMaxPackedDigits, &count)) return false;
  uint64_t magnitude;
  if (!DigitsValue(digits, count, &magnitude)) return false;
  const bool is_signed = type == t::kInteger || type == t::kAutoincrement || type == t::kCurrency;
  const int bits = 8 * length;
  if (!is_signed) {
    // "-0" is accepted for an unsigned field; any other negative number is not.
    if (negative && magnitude != 0) return false;
    // In one byte 255 passes and 256 leaves a bit over. Eight bytes need no test, and a shift by
    // 64 would be undefined.
    if (bits < 64 && (magnitude >> bits) != 0) return false;
    PutLittle(magnitude, length, out);
    return true;
  }
  // For one byte the limit is 128: 127 and -128 fit, 128 and -129 do not.
  const uint64_t limit = uint64_t{1} << (bits - 1);  // of the magnitude: below it, or it if -
  if (magnitude > limit || (!negative && magnitude == limit)) return false;
  // Unsigned subtraction from 0 gives the two's complement: -2 becomes FF..FE, and one byte of it
  // is FE.
  PutLittle(negative ? 0 - magnitude : magnitude, length, out);
  return true;
}

// Microsoft binary format, rounded to the nearest value it holds.
bool ParseBfloat(long double v, int length, uint8_t* out) {
  // Zero keeps these bytes: its exponent byte of 0 is what BfloatNumber reads as zero. The sign of
  // -0 is not kept.
  uint8_t bytes[8] = {};
  if (v != 0) {
    long double m = v < 0 ? -v : v;
    int exponent = 0;
    // Brings m into [0.5, 1): 10 becomes 0.625 with exponent 4. The value must be finite, as
    // ParseFloat makes sure, since halving infinity would never end this loop.
    while (m >= 1) {
      m /= 2;
      ++exponent;
    }
    while (m < 0.5L) {
      m *= 2;
      --exponent;
    }
    const int bits = 8 * (length - 1);
    // Adding a half before the cut to an integer rounds to nearest. For 10 in 4 bytes this is
    // 0.625 * 2^24, or A00000 in hexadecimal.
    auto mantissa = static_cast<uint64_t>(Scale(m, bits) + 0.5L);
    if (mantissa >> bits) {  // rounded up to the next power of two
      mantissa >>= 1;
      ++exponent;
    }
    const int biased = exponent + kBfloatBias;
    // Numbers too small for the format are refused like those too large, not turned into zero.
    if (biased < 1 || biased > 255) return false;
    PutLittle(mantissa, length - 1, bytes);
    // The mantissa's top bit is 1 after the scaling above, so it need not be stored and its place
    // takes the sign. 10 in 4 bytes ends as 00 00 20 84.
    bytes[length - 2] = static_cast<uint8_t>((bytes[length - 2] & 0x7F) | (v < 0 ? 0x80 : 0));
    bytes[length - 1] = static_cast<uint8_t>(biased);
  }
  std::memcpy(out, bytes, static_cast<size_t>(length));
  return true;
}

bool ParseFloat(const char* text, int type, int length, uint8_t* out) {
  // Empty text needs its own test: strtod would convert nothing, stop at the NUL and look
  // successful with 0.
  if ((length != 4 && length != 8) || *text == '\0') return false;
  char* end = nullptr;
  if (type == t::kBfloat) {
    long double v = std::strtold(text, &end);
    return *end == '\0' && IsFinite(v) && ParseBfloat(v, length, out);
  }
  if (length == 4) {
    // strtof rounds once, straight to float; going through a double could round twice. A number
    // too large comes back infinite and is refused below, as are "inf" and "nan".
    float v = std::strtof(text, &end);
    if (*end != '\0' || !IsFinite(v)) return false;
    std::memcpy(out, &v, 4);
  } else {
    double v = std::strtod(text, &end);
    if (*end != '\0' || !IsFinite(v)) return false;
    std::memcpy(out, &v, 8);
  }
  return true;
}

// Exactly `count` decimal digits at `text`, as a number.
bool FixedDigits(const char* text, int count, int* value) {
  *value = 0;
  // A NUL is not a digit, so the loop stops at the end of a short text. `*value` is overwritten
  // even when the answer is false.
  for (int i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    *value = *value * 10 + (text[i] - '0');
  }
  return true;
}

bool ParseDate(const char* text, uint8_t* out) {
  int y, m, d;
  // The length is tested first, which makes the fixed positions after it valid to read.
  if (std::strlen(text) != 10 || text[4] != '-' || text[7] != '-' || !FixedDigits(text, 4, &y) ||
      !FixedDigits(text + 5, 2, &m) || !FixedDigits(text + 8, 2, &d) || m < 1 || m > 12 || d < 1 ||
      d > 31) {
    return false;
  }
  // Day, month, then the year with its low byte first: 2024-03-15 is stored as 0F 03 E8 07.
  // FormatValue reads the same order.
  const uint8_t bytes[4] = {static_cast<uint8_t>(d), static_cast<uint8_t>(m),
                            static_cast<uint8_t>(y), static_cast<uint8_t>(y >> 8)};
  std::memcpy(out, bytes, 4);
  return true;
}

// HH:MM, HH:MM:SS or HH:MM:SS.hh.
bool ParseTime(const char* text, uint8_t* out) {
  const size_t n = std::strlen(text);
  int h, m, s = 0, hh = 0;
  // The length alone tells which of the three forms is meant; seconds and hundredths left out stay
  // 0.
  if ((n != 5 && n != 8 && n != 11) || text[2] != ':' || !FixedDigits(text, 2, &h) ||
      !FixedDigits(text + 3, 2, &m)) {
    return false;
  }
  if (n >= 8 && (text[5] != ':' || !FixedDigits(text + 6, 2, &s))) return false;
  if (n == 11 && (text[8] != '.' || !FixedDigits(text + 9, 2, &hh))) return false;
  if (h > 23 || m > 59 || s > 59) return false;
  // The smallest unit comes first: 13:45:30.25 is stored as 19 1E 2D 0D.
  const uint8_t bytes[4] = {static_cast<uint8_t>(hh), static_cast<uint8_t>(s),
                            static_cast<uint8_t>(m), static_cast<uint8_t>(h)};
  std::memcpy(out, bytes, 4);
  return true;
}

bool ParsePacked(const char* text, int length, int places, uint8_t* out) {
  const int room = 2 * length - 1;
  if (room > kMaxPackedDigits) return false;
  bool negative;
  char digits[kMaxPackedDigits];
  int count;
  if (!ReadPlacedDigits(text, places, &negative, digits, room, &count)) return false;
  // One more than the digits, for the sign, so that the count of halves is even and fills `length`
  // bytes exactly.
  uint8_t nibbles[kMaxPackedDigits + 1];
  const int zeros = room - count;
  for (int i = 0; i < room; ++i) {
    nibbles[i] = static_cast<uint8_t>(i < zeros ? 0 : digits[i - zeros] - '0');
  }
  // "-123.45" with two places in 3 bytes gives the halves 1 2 3 4 5 D, stored as 12 34 5D.
  nibbles[room] = negative ? 0xD : 0xF;
  for (int i = 0; i < length; ++i) {
    out[i] = static_cast<uint8_t>((nibbles[2 * i] << 4) | nibbles[2 * i + 1]);
  }
  return true;
}

bool ParseNumeric(const char* text, int length, int places, uint8_t* out) {
  if (length > kMaxPackedDigits) return false;
  bool negative;
  char digits[kMaxPackedDigits];
  int count;
  if (!ReadPlacedDigits(text, places, &negative, digits, length, &count)) return false;
  const int zeros = length - count;
  for (int i = 0; i < length; ++i) {
    out[i] = static_cast<uint8_t>(i < zeros ? '0' : digits[i - zeros]);
  }
  // A negative number has its last digit replaced by a sign letter: -125 in 4 bytes is 012N. A
  // positive one keeps plain digits, which FormatNumeric reads as well.
  if (negative) {
    char& last = reinterpret_cast<char&>(out[length - 1]);
    last = last == '0' ? '}' : static_cast<char>('J' + (last - '1'));
  }
  return true;
}

}  // namespace

// These are the types that both FormatValue and ParseValue have a case for; a type added here
// needs one in each.
bool IsTypedFieldType(int type) {
  switch (type) {
    case t::kInteger:
    case t::kFloat:
    case t::kDate:
    case t::kTime:
    case t::kDecimal:
    case t::kMoney:
    case t::kLogical:
    case t::kNumeric:
    case t::kBfloat:
    case t::kUnsignedBinary:
    case t::kAutoincrement:
    case t::kCurrency:
      return true;
    default:
      return false;
  }
}

bool IsNumberType(int type) {
  return IsTypedFieldType(type) && type != t::kDate && type != t::kTime;
}

// Money and currency also have decimals, but a fixed number of them, so the description file gives
// none for those types.
bool TakesDecimalPlaces(int type) {
  return type == t::kDecimal || type == t::kNumeric;
}

// Dates and times take 4 bytes whatever length is declared for the field; FormatValue and
// ParseValue refuse any other length for them.
int ValueBytes(int type, int length) {
  return type == t::kDate || type == t::kTime ? 4 : length;
}

long double BfloatNumber(const uint8_t* in, int length) {
  const int biased = in[length - 1];
  if (biased == 0) return 0;
  // Setting the top bit restores the 1 that is not stored and covers the sign bit in the same
  // place, so the sign is taken from the byte itself below. `length` must be at least 2.
  const uint64_t m = GetLittle(in, length - 1) | (uint64_t{0x80} << (8 * (length - 2)));
  // For 00 00 20 84, m is A00000 in hexadecimal and the exponent 132 - 128 - 24 = -20, which gives
  // 10.
  const long double v = Scale(static_cast<long double>(m), biased - kBfloatBias - 8 * (length - 1));
  return (in[length - 2] & 0x80) ? -v : v;
}

// `out` must hold kValueTextBytes. A false answer leaves it empty, but empty text alone is no
// failure, as a date of zeros shows.
bool FormatValue(const uint8_t* p, int n, int type, int places, bool hundredths, int digits,
                 char* out) {
  out[0] = '\0';
  if (n < 1) return false;
  if (!TakesDecimalPlaces(type)) places = 0;
  if (places < 0) return false;
  bool ok = true;
  switch (type) {
    case t::kInteger:
    case t::kAutoincrement:
      ok = n <= kMaxIntegerBytes;
      if (ok)
        std::snprintf(out, kValueTextBytes, "%lld", static_cast<long long>(SignedLittle(p, n)));
      break;
    case t::kUnsignedBinary:
    case t::kLogical:
      ok = n <= kMaxIntegerBytes;
      if (ok) {
        std::snprintf(out, kValueTextBytes, "%llu",
                      static_cast<unsigned long long>(GetLittle(p, n)));
      }
      break;
    case t::kFloat:
    case t::kBfloat:
      ok = FormatFloat(p, n, type, digits, out);
      break;
    case t::kDate:
      ok = n == 4;
      // A date of four zero bytes is a valid field without a date: the text stays empty and the
      // answer is true.
      if (ok && GetLittle(p, 4) != 0) {
        std::snprintf(out, kValueTextBytes, "%04d-%02d-%02d", p[2] | (p[3] << 8), p[1], p[0]);
      }
      break;
    case t::kTime:
      ok = n == 4;
      if (ok && hundredths) {
        std::snprintf(out, kValueTextBytes, "%02d:%02d:%02d.%02d", p[3], p[2], p[1], p[0]);
      } else if (ok) {
        std::snprintf(out, kValueTextBytes, "%02d:%02d:%02d", p[3], p[2], p[1]);
      }
      break;
    case t::kDecimal:
      ok = FormatPacked(p, n, places, out);
      break;
    case t::kMoney:
      ok = FormatPacked(p, n, kMoneyPlaces, out);
      break;
    case t::kNumeric:
      ok = FormatNumeric(p, n, places, out);
      break;
    case t::kCurrency:
      ok = FormatCurrency(p, n, out);
      break;
    default:
      ok = false;
  }
  if (!ok) out[0] = '\0';
  return ok;
}

// `value` gets the full text and must hold kValueTextBytes, all of which are copied below;
// `column` gets exactly `width` characters and a NUL.
void ShowValue(const uint8_t* bytes, int length, int type, int places, int width, char* column,
               char* value) {
  if (width < 0) width = 0;
  std::memset(column, ' ', static_cast<size_t>(width));
  column[width] = '\0';
  // Bytes that do not fit the type leave a blank column and an empty `value`.
  if (!FormatValue(bytes, length, type, places, false, 0, value)) return;
  // Shortening works on this copy, so `value` keeps the full precision.
  char fitted[kValueTextBytes];
  std::memcpy(fitted, value, sizeof fitted);
  int n = static_cast<int>(std::strlen(fitted));
  const bool is_float = type == t::kFloat || type == t::kBfloat;
  // A float gives up significant digits before it gives up its place.
  for (int digits = kLongDoubleDigits; is_float && n > width && digits > 1;) {
    // Digit counts above the type's own limit give the same text again; below it the text shrinks.
    // A float of one third in a column of 6 ends as 0.3333.
    FormatValue(bytes, length, type, places, false, --digits, fitted);
    n = static_cast<int>(std::strlen(fitted));
  }
  // A value still too wide is starred out, since a number with digits cut off would read as a
  // different number.
  if (n > width) {
    std::memset(column, '*', static_cast<size_t>(width));
    return;
  }
  // Numbers are set to the right edge, dates and times to the left.
  std::memcpy(column + (IsNumberType(type) ? width - n : 0), fitted, static_cast<size_t>(n));
}

// `out` is written only when the text is accepted, so a refused entry leaves the field's bytes as
// they were.
bool ParseValue(const char* text, int type, int length, int places, uint8_t* out) {
  if (length < 1) return false;
  if (!TakesDecimalPlaces(type)) places = 0;
  switch (type) {
    case t::kInteger:
    case t::kAutoincrement:
    case t::kUnsignedBinary:
    case t::kLogical:
      // With 0 places a decimal point is refused, even in "5.0".
      return ParseWhole(text, type, length, 0, out);
    case t::kCurrency:
      return length == kMaxIntegerBytes && ParseWhole(text, type, length, kCurrencyPlaces, out);
    case t::kFloat:
    case t::kBfloat:
      return ParseFloat(text, type, length, out);
    case t::kDate:
      return length == 4 && ParseDate(text, out);
    case t::kTime:
      return length == 4 && ParseTime(text, out);
    case t::kDecimal:
      return ParsePacked(text, length, places, out);
    case t::kMoney:
      return ParsePacked(text, length, kMoneyPlaces, out);
    case t::kNumeric:
      return ParseNumeric(text, length, places, out);
    default:
      return false;
  }
}

}  // namespace vorlent
