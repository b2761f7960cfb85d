// Key order at the edges of each type: pairs of stored values and which sorts first.
#include "platform/btrieve/key_order.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlent::btrieve {
namespace {

// <0, 0 or >0 as `a` sorts before, with or after `b` in a one-segment key of `type`.
int Order(KeyType type, const std::string& a, const std::string& b, uint16_t flags = 0) {
  // A key of one segment, starting at the segment's default offset, so the value passed in stands
  // for the whole key.
  KeyDefinition key;
  KeySegment s;
  // The length comes from `a` alone and is used for both values, so each pair must have equal
  // lengths; short texts are padded, as in {'a', 0, 0} against {'a', 'b', 0}.
  s.length = static_cast<uint16_t>(a.size());
  s.type = type;
  s.flags = flags;
  key.segments = {s};
  KeyOrder order(key, {});
  // The buffers take their size from the order, not from the segment, because FromValue writes the
  // ordered form of the key, which is what gets compared below.
  std::string x(order.width(), '\0'), y(order.width(), '\0');
  order.FromValue(reinterpret_cast<const uint8_t*>(a.data()), reinterpret_cast<uint8_t*>(x.data()));
  order.FromValue(reinterpret_cast<const uint8_t*>(b.data()), reinterpret_cast<uint8_t*>(y.data()));
  // std::string compares chars as unsigned bytes and does not stop at a zero, so this gives
  // memcmp's order over the full width: 0x80 comes after 0x7F.
  int c = x.compare(y);
  // Only the sign of compare's result is defined, so it is reduced to -1, 0 or 1 for the table's
  // exact comparison.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Builds a value from byte numbers, since a string made from a literal would end at its first zero
// byte. Numbers are stored low byte first: B({0x00, 0x01}) is 256 and sorts after B({0xFF, 0x00}),
// which is 255.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Each row gives two stored values and the expected sign of their comparison. In the date row the
// year is the last two bytes, low byte first: 0x07CF is 1999 and 0x07D0 is 2000, so 31 December
// 1999 sorts before 1 January 2000 although its day and month are larger.
TEST(KeyOrder, EdgesOfEachType) {
  using T = KeyType;
  struct Case {
    const char* what;
    KeyType type;
    std::string a, b;
    int order;
    // Defaulted and last, so that only rows testing descending or case-insensitive order need to
    // name it.
    uint16_t flags = 0;
  } cases[] = {
      {"string bytes unsigned", T::kString, "a\x80", "a\x7F", 1},
      {"zstring ignores bytes after its end", T::kZstring, B({'a', 0, 'x'}), B({'a', 0, 'y'}), 0},
      {"zstring: a prefix first", T::kZstring, B({'a', 0, 0}), B({'a', 'b', 0}), -1},
      {"lstring compares only its length", T::kLstring, B({1, 'a', 'z'}), B({1, 'a', 'q'}), 0},
      {"lstring: shorter first", T::kLstring, B({2, 'a', 'b', 0}), B({3, 'a', 'b', 0}), -1},
      {"lstring: longer text later", T::kLstring, B({2, 'a', 'b', 0}), B({3, 'a', 'b', 'c'}), -1},
      {"lstring: absurd length clamped", T::kLstring, B({200, 'a', 'b'}), B({2, 'a', 'b'}), 0},
      {"integer 1 byte signed", T::kInteger, B({0xFF}), B({0x01}), -1},
      {"integer 2 bytes", T::kInteger, B({0x00, 0x01}), B({0xFF, 0x00}), 1},
      {"integer 8 bytes", T::kInteger, B({0, 0, 0, 0, 0, 0, 0, 0x80}), B({0, 0, 0, 0, 0, 0, 0, 0}),
       -1},
      {"autoincrement signed", T::kAutoincrement, B({0xFF, 0xFF}), B({0, 0}), -1},
      {"unsigned 3 bytes, high byte last", T::kUnsignedBinary, B({0xFF, 0, 0}), B({0, 0, 1}), -1},
      {"float -0 equals 0", T::kFloat, B({0, 0, 0, 0x80}), B({0, 0, 0, 0}), 0},
      {"float negatives reversed", T::kFloat, B({0, 0, 0x80, 0xBF}), B({0, 0, 0x80, 0x3F}), -1},
      {"float -2 before -1", T::kFloat, B({0, 0, 0, 0xC0}), B({0, 0, 0x80, 0xBF}), -1},
      // NaNs have no numeric order; they keep a fixed place beyond the infinities, so that
      // sorting stays well defined.
      {"float NaN after infinity", T::kFloat, B({0, 0, 0xC0, 0x7F}), B({0, 0, 0x80, 0x7F}), 1},
      {"float -NaN before -infinity", T::kFloat, B({0, 0, 0xC0, 0xFF}), B({0, 0, 0x80, 0xFF}), -1},
      {"double", T::kFloat, B({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}), B({0, 0, 0, 0, 0, 0, 0, 0x40}), -1},
      {"bfloat zero between signs", T::kBfloat, B({0, 0, 0, 0}), B({0, 0, 0x80, 0x70}), 1},
      {"bfloat small positive after zero", T::kBfloat, B({0, 0, 0, 0x01}), B({0, 0, 0, 0}), 1},
      {"bfloat -1 before -0.5", T::kBfloat, B({0, 0, 0x80, 0x81}), B({0, 0, 0x80, 0x80}), -1},
      {"date by year first", T::kDate, B({31, 12, 0xCF, 0x07}), B({1, 1, 0xD0, 0x07}), -1},
      {"time by hours first", T::kTime, B({99, 59, 59, 1}), B({0, 0, 0, 2}), -1},
      {"decimal negative before positive", T::kDecimal, B({0x99, 0x9D}), B({0x00, 0x1F}), -1},
      {"decimal -0 equals +0", T::kDecimal, B({0x00, 0x0D}), B({0x00, 0x0C}), 0},
      {"decimal -2 before -1", T::kDecimal, B({0x00, 0x2D}), B({0x00, 0x1D}), -1},
      {"money as decimal", T::kMoney, B({0x10, 0x0F}), B({0x09, 0x9F}), 1},
      {"numeric overpunched negative", T::kNumeric, "01J", "001", -1},
      {"numeric '{' is +0", T::kNumeric, "00{", "000", 0},
      {"numeric -12 before -11", T::kNumeric, "01K", "01J", -1},
      {"numeric blanks are zeros", T::kNumeric, " 12", "012", 0},
      {"descending", T::kInteger, B({1, 0}), B({2, 0}), 1, key_flag::kDescending},
      {"descending zstring: the longer first", T::kZstring, B({'a', 0}), B({'a', 'b'}), 1,
       key_flag::kDescending},
      {"case-insensitive", T::kString, "abc", "ABC", 0, key_flag::kCaseInsensitive},
      {"case-insensitive keeps other bytes", T::kString, "a[", "A{", -1,
       key_flag::kCaseInsensitive},
      {"logical as bytes", T::kLogical, B({1, 0}), B({0, 1}), 1},
      {"old binary as bytes", T::kOldBinary, B({1, 0}), B({0, 1}), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Order(c.type, c.a, c.b, c.flags), c.order) << c.what;
  }
}

// With two segments the flags differ in how many must be null: under kNull a record is left out
// only when both are, under kManual one is enough. "  ab" has a blank first segment and a filled
// second, so kNull keeps it and kManual excludes it. Without flags even an all-blank record stays
// in.
TEST(KeyOrder, NullAndManualKeys) {
  KeyDefinition key;
  KeySegment s;
  s.length = 2;
  s.nullValue = ' ';
  key.segments = {s, s};
  // The segments are copies of one another, so the second is moved past the first's two bytes;
  // together they cover the four characters of each record.
  key.segments[1].offset = 2;
  std::vector<CollatingSequence> none;
  struct Case {
    uint16_t flags;
    const char* record;
    bool excluded;
  } cases[] = {
      {key_flag::kNull, "    ", true},
      {key_flag::kNull, "  ab", false},
      {key_flag::kManual, "  ab", true},
      {key_flag::kManual, "abcd", false},
      {0, "    ", false},
  };
  for (const Case& c : cases) {
    // Both segments get the row's flags, replacing those of the row before, and the order is built
    // only after that.
    for (KeySegment& seg : key.segments) seg.flags = c.flags;
    KeyOrder order(key, none);
    EXPECT_EQ(order.Excluded(reinterpret_cast<const uint8_t*>(c.record)), c.excluded)
        << c.flags << " '" << c.record << "'";
  }
}

}  // namespace
}  // namespace vorlent::btrieve
