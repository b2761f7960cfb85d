// The value of a typed field (numbers, dates, times, logical) as text and back: what the
// browser shows and pastes when typed fields are chosen, what a search reads into a key
// buffer, and what vlt-butil writes to CSV for the types they share. Fixed buffers only: it
// runs inside an activation and never allocates.
#pragma once

#include <cstdint>

namespace vorlent {

// Type codes of the fields that have a value beyond their bytes.
namespace field_type {
inline constexpr int kInteger = 1;
inline constexpr int kFloat = 2;
inline constexpr int kDate = 3;
inline constexpr int kTime = 4;
inline constexpr int kDecimal = 5;
inline constexpr int kMoney = 6;
inline constexpr int kLogical = 7;
inline constexpr int kNumeric = 8;
inline constexpr int kBfloat = 9;
inline constexpr int kUnsignedBinary = 14;
inline constexpr int kAutoincrement = 15;
inline constexpr int kCurrency = 19;
}  // namespace field_type

// The most digits of a decimal (32 bytes) or a numeric (63 bytes) that has a value here.
inline constexpr int kMaxValueDigits = 63;
// Room for the longest value text (the most digits with a sign, a point and a zero before it)
// and its NUL.
inline constexpr int kValueTextBytes = kMaxValueDigits + 4;

// Whether fields of `type` are shown as their values when typed fields are chosen.
bool IsTypedFieldType(int type);

// Whether a value of `type` is a number (right-aligned in its column); dates and times are not.
bool IsNumberType(int type);

// Whether a field of `type` may have decimal places beyond the ones its type implies.
bool TakesDecimalPlaces(int type);

// The bytes a field of `type` reads: 4 for a date or a time, which have no other size, else
// `length`.
int ValueBytes(int type, int length);

// The text of the `length` bytes at `bytes` as a value of `type`, into `out`
// (kValueTextBytes): integers in decimal, dates YYYY-MM-DD (an all-zero date as an empty
// text), times HH:MM:SS (with `.hh` when `hundredths`), decimals and numerics with `places`
// decimals (money always two, currency four), logical as its number. Floats get the fewest
// significant digits that read back as the same number, at most `digits` when it is above 0.
// False, with `out` empty, for a length the type does not have or bytes that hold no value
// of it (a decimal digit nibble above 9, a numeric byte that is not a digit).
bool FormatValue(const uint8_t* bytes, int length, int type, int places, bool hundredths,
                 int digits, char* out);

// The shown text of a typed field in a column of `width` characters, into `column`
// (width + 1 bytes): the value right-aligned when it is a number, else left-aligned, or
// `width` stars when it does not fit (a float first gives up significant digits); blanks when
// the bytes hold no value. The full value text goes to `value` (kValueTextBytes) for pasting.
void ShowValue(const uint8_t* bytes, int length, int type, int places, int width, char* column,
               char* value);

// The MBF number of a bfloat field of 4 or 8 bytes.
long double BfloatNumber(const uint8_t* bytes, int length);

// Reads `text` as a value of `type` into the `length` bytes at `out`, in the type's byte form
// (the same forms FormatValue writes, times with optional seconds and hundredths). False,
// with `out` untouched, for text that is no value of the type or does not fit the length.
bool ParseValue(const char* text, int type, int length, int places, uint8_t* out);

}  // namespace vorlent
