// The tests' own reading of each key type.
#include "tests/btrieve/reference_order.h"

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>

namespace vorlent::btrieve {
namespace {

template <typename T>
int Cmp(const T& a, const T& b) {
  // Only operator< is used, so the same helper orders numbers, sizes and the tuples built for
  // dates and times.
  return a < b ? -1 : (b < a ? 1 : 0);
}

// The last byte is the most significant, so the loop runs from the end down. For the bytes FE FF
// the loop gives 0xFFFE; the top bit of FF is set, so the bits above 16 are filled with ones and
// the result is -2.
int64_t Signed(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  // At n == 8 no bits are left to fill, and a shift by 64 would be undefined.
  if (n < 8 && (p[n - 1] & 0x80)) v |= ~uint64_t{0} << (8 * n);
  return static_cast<int64_t>(v);
}

uint64_t Unsigned(const uint8_t* p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// A length of 4 is read as a float and any other as an 8-byte double. The copy is needed because a
// segment may start at an unaligned offset.
double Float(const uint8_t* p, int n) {
  if (n == 4) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
  }
  double d;
  std::memcpy(&d, p, 8);
  return d;
}

// Microsoft binary format: exponent byte last, biased by 128 with the point before an
// implicit leading 1; the sign in the top bit of the byte before the exponent.
double Bfloat(const uint8_t* p, int n) {
  int exponent = p[n - 1];
  // A zero exponent byte means zero, whatever the other bytes hold.
  if (exponent == 0) return 0;
  double mantissa = 0;
  for (int i = 0; i < n - 1; ++i) {
    // The sign bit's place is taken by the implicit 1. For 00 00 00 81 the mantissa becomes 0x80 /
    // 256 = 0.5, the exponent 129 - 128 = 1, and the value 1.0.
    uint8_t b = (i == n - 2) ? static_cast<uint8_t>(p[i] | 0x80) : p[i];
    mantissa = mantissa / 256 + b;
  }
  mantissa /= 256;
  double v = std::ldexp(mantissa, exponent - 128);
  return (p[n - 2] & 0x80) ? -v : v;
}

// Two digits per byte, high nibble first, except that the last low nibble is the sign: 12 3D gives
// -123.
int64_t Decimal(const uint8_t* p, int n) {
  int64_t v = 0;
  for (int i = 0; i < n; ++i) {
    v = v * 10 + (p[i] >> 4);
    if (i < n - 1) v = v * 10 + (p[i] & 0x0F);
  }
  int sign = p[n - 1] & 0x0F;
  return (sign == 0x0D || sign == 0x0B) ? -v : v;
}

// The last character may carry both a digit and the sign: "12L" gives -123, "12C" gives 123. A
// plain last digit is positive.
int64_t Numeric(const uint8_t* p, int n) {
  int64_t v = 0;
  bool negative = false;
  for (int i = 0; i < n; ++i) {
    int c = p[i], d = 0;
    if (c >= '0' && c <= '9') d = c - '0';
    if (i == n - 1) {
      if (c == '{') d = 0;
      if (c >= 'A' && c <= 'I') d = c - 'A' + 1;
      if (c == '}') negative = true;
      if (c >= 'J' && c <= 'R') {
        d = c - 'J' + 1;
        negative = true;
      }
    }
    v = v * 10 + d;
  }
  return negative ? -v : v;
}

// The collated characters of a text segment, at most 255.
struct Text {
  uint8_t c[256];
  size_t size = 0;
};

Text TextOf(const KeySegment& s, const std::vector<CollatingSequence>& acs, const uint8_t* p) {
  Text t;
  int from = 0, n = s.length;
  if (s.type == KeyType::kLstring) {
    from = 1;
    // The length byte is capped so that a count larger than the segment does not read past it.
    n = 1 + std::min<int>(p[0], s.length - 1);
  }
  for (int i = from; i < n; ++i) {
    if (s.type == KeyType::kZstring && p[i] == 0) break;
    uint8_t c = p[i];
    // A collating sequence takes precedence: case is folded only when none applies.
    if ((s.flags & key_flag::kAlternate) && s.acs >= 0) {
      c = acs[s.acs].table[c];
    } else if ((s.flags & key_flag::kCaseInsensitive) && c >= 'a' && c <= 'z') {
      c = static_cast<uint8_t>(c - 32);
    }
    t.c[t.size++] = c;
  }
  return t;
}

int CompareSegment(const KeySegment& s, const std::vector<CollatingSequence>& acs, const uint8_t* a,
                   const uint8_t* b) {
  int n = s.length;
  switch (s.type) {
    case KeyType::kString:
    case KeyType::kZstring:
    case KeyType::kLstring: {
      Text x = TextOf(s, acs, a), y = TextOf(s, acs, b);
      // Unsigned byte order; a shorter text first when it is a prefix.
      int c = std::memcmp(x.c, y.c, std::min(x.size, y.size));
      if (c != 0) return c < 0 ? -1 : 1;
      // Both strings have the full segment length here, so equal bytes mean equal keys.
      if (s.type == KeyType::kString) return 0;
      return Cmp(x.size, y.size);
    }
    case KeyType::kInteger:
    case KeyType::kAutoincrement:
      return Cmp(Signed(a, n), Signed(b, n));
    case KeyType::kUnsignedBinary:
      return Cmp(Unsigned(a, n), Unsigned(b, n));
    case KeyType::kFloat:
      return Cmp(Float(a, n), Float(b, n));
    case KeyType::kBfloat:
      return Cmp(Bfloat(a, n), Bfloat(b, n));
    case KeyType::kDate:
      // Year first, then month, then day, the reverse of their order in the record.
      return Cmp(std::make_tuple(a[2] | (a[3] << 8), a[1], a[0]),
                 std::make_tuple(b[2] | (b[3] << 8), b[1], b[0]));
    case KeyType::kTime:
      return Cmp(std::make_tuple(a[3], a[2], a[1], a[0]), std::make_tuple(b[3], b[2], b[1], b[0]));
    case KeyType::kDecimal:
    case KeyType::kMoney:
      return Cmp(Decimal(a, n), Decimal(b, n));
    case KeyType::kNumeric:
      return Cmp(Numeric(a, n), Numeric(b, n));
    default: {
      int c = std::memcmp(a, b, n);
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
  }
}

}  // namespace

int ReferenceCompare(const KeyDefinition& key, const std::vector<CollatingSequence>& acs,
                     const uint8_t* a, const uint8_t* b) {
  for (const KeySegment& s : key.segments) {
    int c = CompareSegment(s, acs, a + s.offset, b + s.offset);
    // Direction belongs to the segment, so it is applied before the next segment is considered.
    if (s.flags & key_flag::kDescending) c = -c;
    if (c != 0) return c;
  }
  return 0;
}

bool ReferenceExcluded(const KeyDefinition& key, const uint8_t* record) {
  bool null_key = key.flags() & key_flag::kNull, manual = key.flags() & key_flag::kManual;
  if (!null_key && !manual) return false;
  int null_segments = 0;
  for (const KeySegment& s : key.segments) {
    bool all = true;
    for (int i = 0; i < s.length; ++i) all = all && record[s.offset + i] == s.nullValue;
    null_segments += all;
  }
  // With two segments of which one is all null bytes, a manual key leaves the record out and a
  // null key keeps it. Manual wins when both flags are set.
  return manual ? null_segments > 0 : null_segments == static_cast<int>(key.segments.size());
}

}  // namespace vorlent::btrieve
