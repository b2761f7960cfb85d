// Typed field values: the shown column of each type's bytes in a given width (aligned, or
// stars when the value does not fit), and typed text read back into each type's bytes.
#include "views/field_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vorlent {
namespace {

namespace t = field_type;

// Takes ints because braces would refuse a constant such as 0xFE where char is signed; the cast
// keeps the low byte. The list gives the length, so zero bytes count: Bytes({7, 0, 0, 0}) is a
// four-byte field.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s += static_cast<char>(x);
  return s;
}

// Copies the float as it lies in memory, so the expected bytes follow the host's byte order. The
// string gets its four bytes first, since memcpy does not grow it.
std::string FloatBytes(float f) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &f, 4);
  return s;
}

// Eight bytes under the same type code as the four of FloatBytes: only the field length tells
// ShowValue and ParseValue which of the two they have.
std::string DoubleBytes(double d) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &d, 8);
  return s;
}

// Owns copies of both texts, because the buffers they come from end with Show.
struct Shown {
  std::string column;
  std::string value;
};

// The number of bytes given is the field length. Mind the order: this helper takes width before
// places, ShowValue takes places before width.
Shown Show(const std::string& bytes, int type, int width, int places = 0) {
  char column[300], value[kValueTextBytes];
  ShowValue(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()), type,
            places, width, column, value);
  // Each buffer is read up to its NUL, so ShowValue has to end both texts, also for bytes that
  // hold no value.
  return {column, value};
}

// Column and value are checked apart because they differ when space is short: 0x39, 0x30 is 0x3039
// = 12345, low byte first, which fills width 5 and turns to stars in width 4, while the value
// stays "12345". Bytes that make no value give a blank column and an empty value. In packed
// decimals the last half byte is the sign: 01 23 4F holds the digits 01234, so two places give
// 12.34.
TEST(FieldValueTest, BytesOfEachTypeAreShownInTheirColumn) {
  struct Case {
    const char* what;
    std::string bytes;
    int type, width, places;
    // As long as the width: numbers stand at the right, a date at the left with blanks after it.
    const char* column;
    const char* value;  // what Paste gives
  } cases[] = {
      {"2-byte integer", Bytes({0x39, 0x30}), t::kInteger, 7, 0, "  12345", "12345"},
      {"negative integer", Bytes({0xFE, 0xFF}), t::kInteger, 4, 0, "  -2", "-2"},
      {"1-byte integer", Bytes({0x80}), t::kInteger, 4, 0, "-128", "-128"},
      {"8-byte integer", Bytes({0, 0, 0, 0, 0, 0, 0, 0x80}), t::kInteger, 20, 0,
       "-9223372036854775808", "-9223372036854775808"},
      {"too wide for its column", Bytes({0x39, 0x30}), t::kInteger, 4, 0, "****", "12345"},
      {"exactly its width", Bytes({0x39, 0x30}), t::kInteger, 5, 0, "12345", "12345"},
      {"integer of 9 bytes", std::string(9, '\1'), t::kInteger, 4, 0, "    ", ""},
      {"unsigned binary", Bytes({0xFF, 0xFF}), t::kUnsignedBinary, 6, 0, " 65535", "65535"},
      {"autoincrement", Bytes({7, 0, 0, 0}), t::kAutoincrement, 3, 0, "  7", "7"},
      {"logical", Bytes({1}), t::kLogical, 2, 0, " 1", "1"},
      {"float", FloatBytes(1.5f), t::kFloat, 5, 0, "  1.5", "1.5"},
      {"float shortest text", FloatBytes(0.1f), t::kFloat, 6, 0, "   0.1", "0.1"},
      {"double loses digits to fit", DoubleBytes(3.14159265358979), t::kFloat, 6, 0, "3.1416",
       "3.14159265358979"},
      {"float that cannot fit", DoubleBytes(-1e300), t::kFloat, 4, 0, "****", "-1e+300"},
      {"bfloat 4 bytes", Bytes({0, 0, 0x40, 0x81}), t::kBfloat, 4, 0, " 1.5", "1.5"},
      {"bfloat zero", Bytes({0, 0, 0, 0}), t::kBfloat, 3, 0, "  0", "0"},
      {"date", Bytes({1, 4, 0xCE, 0x07}), t::kDate, 12, 0, "1998-04-01  ", "1998-04-01"},
      {"date in 4 columns", Bytes({1, 4, 0xCE, 0x07}), t::kDate, 4, 0, "****", "1998-04-01"},
      {"no date", Bytes({0, 0, 0, 0}), t::kDate, 10, 0, "          ", ""},
      {"time", Bytes({50, 7, 5, 13}), t::kTime, 8, 0, "13:05:07", "13:05:07"},
      {"decimal", Bytes({0x12, 0x3D}), t::kDecimal, 5, 0, " -123", "-123"},
      {"decimal with places", Bytes({0x01, 0x23, 0x4F}), t::kDecimal, 6, 2, " 12.34", "12.34"},
      {"decimal below one", Bytes({0x00, 0x00, 0x5F}), t::kDecimal, 6, 2, "  0.05", "0.05"},
      {"decimal sign C", Bytes({0x12, 0x3C}), t::kDecimal, 4, 0, " 123", "123"},
      {"decimal bad digit", Bytes({0x1A, 0x3F}), t::kDecimal, 4, 0, "    ", ""},
      {"decimal bad sign", Bytes({0x12, 0x33}), t::kDecimal, 4, 0, "    ", ""},
      {"money", Bytes({0x00, 0x12, 0x34, 0x5D}), t::kMoney, 8, 0, " -123.45", "-123.45"},
      {"numeric", std::string("00123"), t::kNumeric, 5, 0, "  123", "123"},
      {"numeric negative", std::string("0012L"), t::kNumeric, 5, 0, " -123", "-123"},
      {"numeric with places", std::string("0012}"), t::kNumeric, 6, 2, " -1.20", "-1.20"},
      {"numeric positive sign", std::string("012C"), t::kNumeric, 4, 0, " 123", "123"},
      {"numeric with a blank", std::string(" 123"), t::kNumeric, 4, 0, "    ", ""},
      {"currency", Bytes({0x88, 0x13, 0, 0, 0, 0, 0, 0}), t::kCurrency, 7, 0, " 0.5000", "0.5000"},
      {"a string is no value", std::string("abc"), 0, 3, 0, "   ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Shown s = Show(c.bytes, c.type, c.width, c.places);
    EXPECT_EQ(s.column, c.column);
    EXPECT_EQ(s.value, c.value);
  }
}

// Limits come from the field's size: two packed bytes hold three digits and a sign, so "-123" fits
// and "1234" is refused. Missing decimals are filled up, "-1.2" with two places being stored as
// the digits 00120, but surplus ones are refused, as in "12.345".
TEST(FieldValueTest, TypedTextIsReadIntoEachTypesBytes) {
  struct Case {
    const char* text;
    // The second number here is the field's length in bytes, where the table of the test above has
    // the column width.
    int type, length, places;
    std::string bytes;  // empty: the text is refused
  } cases[] = {
      {"12345", t::kInteger, 2, 0, Bytes({0x39, 0x30})},
      {"-2", t::kInteger, 2, 0, Bytes({0xFE, 0xFF})},
      {"-32768", t::kInteger, 2, 0, Bytes({0x00, 0x80})},
      {"32768", t::kInteger, 2, 0, ""},
      {"12a", t::kInteger, 2, 0, ""},
      {"", t::kInteger, 2, 0, ""},
      {"65535", t::kUnsignedBinary, 2, 0, Bytes({0xFF, 0xFF})},
      {"-1", t::kUnsignedBinary, 2, 0, ""},
      {"1.5", t::kFloat, 4, 0, FloatBytes(1.5f)},
      {"1.5", t::kBfloat, 4, 0, Bytes({0, 0, 0x40, 0x81})},
      {"x", t::kFloat, 8, 0, ""},
      {"1998-04-01", t::kDate, 4, 0, Bytes({1, 4, 0xCE, 0x07})},
      {"1998-13-01", t::kDate, 4, 0, ""},
      {"1998-4-1", t::kDate, 4, 0, ""},
      {"13:05", t::kTime, 4, 0, Bytes({0, 0, 5, 13})},
      {"13:05:07.50", t::kTime, 4, 0, Bytes({50, 7, 5, 13})},
      {"24:00", t::kTime, 4, 0, ""},
      {"-123", t::kDecimal, 2, 0, Bytes({0x12, 0x3D})},
      {"12.34", t::kDecimal, 3, 2, Bytes({0x01, 0x23, 0x4F})},
      {"12.345", t::kDecimal, 3, 2, ""},
      {"1234", t::kDecimal, 2, 0, ""},
      {"-123.45", t::kMoney, 4, 0, Bytes({0x00, 0x12, 0x34, 0x5D})},
      {"-123", t::kNumeric, 5, 0, std::string("0012L")},
      {"-1.2", t::kNumeric, 5, 2, std::string("0012}")},
      {"0.5", t::kCurrency, 8, 0, Bytes({0x88, 0x13, 0, 0, 0, 0, 0, 0})},
      {"abc", 0, 3, 0, ""},
  };
  for (const Case& c : cases) {
    // The type is named too, since a text such as "1.5" or "-123" stands in several rows.
    SCOPED_TRACE(std::string(c.text) + " as type " + std::to_string(c.type));
    uint8_t out[16];
    // Filled anew for each row, so bytes left by the row before cannot pass for this one's result.
    std::memset(out, 0xEE, sizeof out);
    const bool read = ParseValue(c.text, c.type, c.length, c.places, out);
    EXPECT_EQ(read, !c.bytes.empty());
    if (read) {
      // Compared by length, not as a C string, because many of the values contain zero bytes.
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out), c.length), c.bytes);
    } else {
      EXPECT_EQ(out[0], 0xEE);  // a refused text leaves the bytes as they were
    }
  }
}

}  // namespace
}  // namespace vorlent
