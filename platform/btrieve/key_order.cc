// Ordered forms of key values, type by type.
#include "platform/btrieve/key_order.h"

#include <cstring>

namespace vorlent::btrieve {
namespace {

bool StringLike(KeyType t) {
  return t == KeyType::kString || t == KeyType::kLstring || t == KeyType::kZstring;
}

// Extra bytes a type's ordered form needs beyond the stored length: a sign marker.
int ExtraWidth(KeyType t) {
  switch (t) {
    case KeyType::kDecimal:
    case KeyType::kMoney:
    case KeyType::kNumeric:
    case KeyType::kBfloat:
      return 1;
    default:
      return 0;
  }
}

void Reverse(const uint8_t* src, int n, uint8_t* out) {
  for (int i = 0; i < n; ++i) out[i] = src[n - 1 - i];
}

// Signed two's complement, little-endian: big-endian with the sign bit flipped.
void EncodeSigned(const uint8_t* src, int n, uint8_t* out) {
  Reverse(src, n, out);
  out[0] ^= 0x80;
}

// IEEE 754, little-endian: negative values invert every bit, others flip the sign bit.
void EncodeFloat(const uint8_t* src, int n, uint8_t* out) {
  Reverse(src, n, out);
  bool zero = (out[0] & 0x7F) == 0;
  for (int i = 1; i < n && zero; ++i) zero = out[i] == 0;
  if (zero) out[0] = 0;  // -0 equals +0
  if (out[0] & 0x80) {
    for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(~out[i]);
  } else {
    out[0] |= 0x80;
  }
}

// Microsoft binary format: the exponent in the last byte (0 means zero), the sign in the top
// bit of the byte before it, the mantissa below. The ordered form is a marker (negative, zero,
// positive) followed by the magnitude, exponent first, inverted for negative values.
void EncodeBfloat(const uint8_t* src, int n, uint8_t* out) {
  uint8_t exponent = src[n - 1];
  bool negative = (src[n - 2] & 0x80) != 0;
  if (exponent == 0) {
    out[0] = 1;
    std::memset(out + 1, 0, n);
    return;
  }
  out[0] = negative ? 0 : 2;
  out[1] = exponent;
  for (int i = 0; i < n - 1; ++i) out[2 + i] = src[n - 2 - i];
  out[2] &= 0x7F;
  if (negative) {
    for (int i = 1; i <= n; ++i) out[i] = static_cast<uint8_t>(~out[i]);
  }
}

// Packed decimal, two digits a byte, the sign in the last nibble (D or B negative). The
// ordered form is a sign byte and the digits, nines' complement for negative values.
void EncodeDecimal(const uint8_t* src, int n, uint8_t* out) {
  uint8_t sign = src[n - 1] & 0x0F;
  bool negative = sign == 0x0D || sign == 0x0B;
  bool all_zero = (src[n - 1] & 0xF0) == 0;
  for (int i = 0; i < n - 1 && all_zero; ++i) all_zero = src[i] == 0;
  if (all_zero) negative = false;
  out[0] = negative ? 0 : 1;
  for (int i = 0; i < n; ++i) {
    uint8_t hi = src[i] >> 4;
    uint8_t lo = (i == n - 1) ? 0 : (src[i] & 0x0F);
    if (negative) {
      hi = static_cast<uint8_t>(9 - (hi > 9 ? 9 : hi));
      lo = (i == n - 1) ? 0 : static_cast<uint8_t>(9 - (lo > 9 ? 9 : lo));
    }
    out[1 + i] = static_cast<uint8_t>((hi << 4) | lo);
  }
}

// ASCII digits with the sign overpunched on the last one: '{' and 'A'..'I' are +0..+9,
// '}' and 'J'..'R' are -0..-9, a plain digit is positive. Blanks count as zeros.
void EncodeNumeric(const uint8_t* src, int n, uint8_t* out) {
  bool negative = false;
  auto digit = [](uint8_t c) -> uint8_t { return (c >= '0' && c <= '9') ? c - '0' : 0; };
  uint8_t last = src[n - 1];
  uint8_t last_digit = digit(last);
  if (last == '{') {
    last_digit = 0;
  } else if (last >= 'A' && last <= 'I') {
    last_digit = static_cast<uint8_t>(last - 'A' + 1);
  } else if (last == '}') {
    negative = true;
    last_digit = 0;
  } else if (last >= 'J' && last <= 'R') {
    negative = true;
    last_digit = static_cast<uint8_t>(last - 'J' + 1);
  }
  bool all_zero = last_digit == 0;
  for (int i = 0; i < n - 1 && all_zero; ++i) all_zero = digit(src[i]) == 0;
  if (all_zero) negative = false;
  out[0] = negative ? 0 : 1;
  for (int i = 0; i < n; ++i) {
    uint8_t d = i == n - 1 ? last_digit : digit(src[i]);
    out[1 + i] = negative ? static_cast<uint8_t>(9 - d) : d;
  }
}

}  // namespace

KeyOrder::KeyOrder(const KeyDefinition& key, const std::vector<CollatingSequence>& acs) {
  for (const KeySegment& def : key.segments) {
    Segment s{def, nullptr, false, def.length + ExtraWidth(def.type)};
    if (StringLike(def.type)) {
      // 0x420 together means a collating sequence, not a case-insensitive key.
      if ((def.flags & key_flag::kAlternate) && def.acs >= 0 &&
          def.acs < static_cast<int>(acs.size())) {
        s.acs = acs[def.acs].table.data();
      } else if (def.flags & key_flag::kCaseInsensitive) {
        s.fold = true;
      }
    }
    segments_.push_back(s);
    width_ += s.width;
    key_length_ += def.length;
  }
  uint16_t flags = key.flags();
  null_all_ = (flags & key_flag::kNull) != 0;
  null_any_ = (flags & key_flag::kManual) != 0;
}

void KeyOrder::Encode(const Segment& s, const uint8_t* src, uint8_t* out) const {
  const int n = s.def.length;
  auto collate = [&](uint8_t c) -> uint8_t {
    if (s.acs) return s.acs[c];
    if (s.fold && c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
    return c;
  };
  // Text that no collating sequence or case folding changes is its own order: copied whole,
  // not tested byte by byte.
  const bool as_is = !s.acs && !s.fold;
  switch (s.def.type) {
    case KeyType::kString:
      if (as_is) {
        std::memcpy(out, src, n);
      } else {
        for (int i = 0; i < n; ++i) out[i] = collate(src[i]);
      }
      break;
    case KeyType::kZstring: {
      int i = 0;
      if (as_is) {
        const void* end = std::memchr(src, 0, n);
        i = end ? static_cast<int>(static_cast<const uint8_t*>(end) - src) : n;
        std::memcpy(out, src, i);
      } else {
        for (; i < n && src[i] != 0; ++i) out[i] = collate(src[i]);
      }
      std::memset(out + i, 0, n - i);
      break;
    }
    case KeyType::kLstring: {
      // The text, zero-padded, then its length: "ab" < "ab\0" < "abc".
      int len = src[0] < n - 1 ? src[0] : n - 1;
      for (int i = 0; i < n - 1; ++i) out[i] = i < len ? collate(src[1 + i]) : 0;
      out[n - 1] = static_cast<uint8_t>(len);
      break;
    }
    case KeyType::kInteger:
    case KeyType::kAutoincrement:
      EncodeSigned(src, n, out);
      break;
    case KeyType::kUnsignedBinary:
      Reverse(src, n, out);
      break;
    case KeyType::kFloat:
      EncodeFloat(src, n, out);
      break;
    case KeyType::kBfloat:
      EncodeBfloat(src, n, out);
      break;
    case KeyType::kDate:  // day, month, year (LE): year, month, day
      out[0] = src[3];
      out[1] = src[2];
      out[2] = src[1];
      out[3] = src[0];
      break;
    case KeyType::kTime:  // hundredths, seconds, minutes, hours: hours first
      Reverse(src, 4, out);
      break;
    case KeyType::kDecimal:
    case KeyType::kMoney:
      EncodeDecimal(src, n, out);
      break;
    case KeyType::kNumeric:
      EncodeNumeric(src, n, out);
      break;
    default:  // order not established for this type: as a byte string
      std::memcpy(out, src, n);
      break;
  }
  if (s.def.flags & key_flag::kDescending) {
    for (int i = 0; i < s.width; ++i) out[i] = static_cast<uint8_t>(~out[i]);
  }
}

void KeyOrder::FromRecord(const uint8_t* record, uint8_t* out) const {
  for (const Segment& s : segments_) {
    Encode(s, record + s.def.offset, out);
    out += s.width;
  }
}

void KeyOrder::FromValue(const uint8_t* value, uint8_t* out) const {
  for (const Segment& s : segments_) {
    Encode(s, value, out);
    value += s.def.length;
    out += s.width;
  }
}

void KeyOrder::ValueOf(const uint8_t* record, uint8_t* out) const {
  for (const Segment& s : segments_) {
    std::memcpy(out, record + s.def.offset, s.def.length);
    out += s.def.length;
  }
}

bool KeyOrder::Excluded(const uint8_t* record) const {
  if (!null_all_ && !null_any_) return false;
  int null_segments = 0;
  for (const Segment& s : segments_) {
    const uint8_t* p = record + s.def.offset;
    bool all = true;
    for (int i = 0; i < s.def.length && all; ++i) all = p[i] == s.def.nullValue;
    null_segments += all;
  }
  if (null_any_) return null_segments > 0;
  return null_segments == static_cast<int>(segments_.size());
}

bool KeyLengthFits(KeyType type, int length) {
  switch (type) {
    case KeyType::kFloat:
    case KeyType::kBfloat:
      return length == 4 || length == 8;
    case KeyType::kDate:
    case KeyType::kTime:
      return length == 4;
    case KeyType::kAutoincrement:
      return length == 2 || length == 4 || length == 8;
    case KeyType::kInteger:
      return length == 1 || length == 2 || length == 4 || length == 8;
    default:
      return true;
  }
}

const char* KeyTypeName(KeyType type) {
  switch (type) {
    case KeyType::kString:
      return "string";
    case KeyType::kInteger:
      return "integer";
    case KeyType::kFloat:
      return "float";
    case KeyType::kDate:
      return "date";
    case KeyType::kTime:
      return "time";
    case KeyType::kDecimal:
      return "decimal";
    case KeyType::kMoney:
      return "money";
    case KeyType::kLogical:
      return "logical";
    case KeyType::kNumeric:
      return "numeric";
    case KeyType::kBfloat:
      return "bfloat";
    case KeyType::kLstring:
      return "lstring";
    case KeyType::kZstring:
      return "zstring";
    case KeyType::kNote:
      return "note";
    case KeyType::kLvar:
      return "lvar";
    case KeyType::kUnsignedBinary:
      return "unsigned";
    case KeyType::kAutoincrement:
      return "autoinc";
    case KeyType::kOldBinary:
      return "binary";
  }
  return "unknown";
}

}  // namespace vorlent::btrieve
