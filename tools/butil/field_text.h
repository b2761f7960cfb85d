// The text of one typed field of a record, both ways: what `load --csv` turns into the field's
// bytes and what `save --csv` writes for them. A field is OFFSET:LENGTH:TYPE, as keys are
// described; LENGTH `*` takes the bytes from OFFSET to the end of each record (the variable
// part of a variable-length record, say), and the word `skip` stands for a column that load
// does not read and save leaves empty.
//
// Value formats: integers in decimal, floats in the shortest text that reads back as the same
// number, dates YYYY-MM-DD (an all-zero date as an empty text), times HH:MM:SS.hh, decimals,
// money (two decimals) and numerics as signed decimal text, logical as 0 or 1, strings as
// their text (string without its trailing blanks, zstring up to its NUL or the whole field
// without one, lstring its counted bytes), note and lvar as their bytes without trailing NULs.
// Where a zstring's NUL is followed by other bytes (left there by a longer value), its text
// runs on to them after a NUL: what a file holds is never dropped.
//
// A binary field is written as hexadecimal digits, two a byte (without its trailing zero
// bytes; OFFSET:*:binary all of them), and read back from them: its bytes would otherwise put
// NULs and other control bytes into a text file. Whether a column is binary is its field's
// type (`binary`, or a view's type 14 longer than 8 bytes), the same for save and load, so a
// column of hex digits is never mistaken for text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/btrieve/file_layout.h"

namespace vorlent::butil {

struct CsvField {
  uint16_t offset = 0;
  uint16_t length = 0;  // 0 for a field that runs to the record's end
  btrieve::KeyType type = btrieve::KeyType::kString;
  bool skip = false;  // a column that is not read, and saved empty
  bool rest = false;  // LENGTH was `*`: the bytes from `offset` to the end of the record
  std::string spec;   // as written on the command line, the column's heading by default
};

// Parses one --field value: OFFSET:LENGTH:TYPE, OFFSET:*:TYPE or `skip`. False, with `error`
// saying why, for a field that cannot be converted (a float of 3 bytes, say).
bool ParseCsvField(const std::string& text, CsvField* field, std::string* error);

// Checks a field that did not come from ParseCsvField (one of a view) the same way.
bool CheckCsvField(const CsvField& field, std::string* error);

// Whether the field's text is text of the file's code page (strings, notes), which
// --encoding converts; the other types are digits and signs, or bytes as they are.
bool IsTextField(const CsvField& field);

// The hexadecimal text of a binary field's bytes, and those bytes back from it (upper or
// lower case digits). False, with `error` saying why, for text that is not pairs of
// hexadecimal digits.
std::string BinaryText(std::string_view bytes);
bool BinaryBytes(const std::string& text, std::string* bytes, std::string* error);

// The first control byte (0x00 to 0x1F, 0x7F) of a text field's bytes, or -1: bytes that no
// CSV text column carries unless asked to (--encoding cp437).
int FirstControlByte(std::string_view text);

// Converts `text` into the `field.length` bytes of a fixed field at `out`. False, with
// `error` saying why, when it does not fit.
bool ConvertField(const std::string& text, const CsvField& field, uint8_t* out, std::string* error);

// The text of the fixed field whose bytes are at `bytes`. False, with `error` saying why, when
// no text gives those bytes back through ConvertField (an invalid date, a decimal sign nibble
// other than F or D): save writes only what load turns back into the same record.
bool FormatField(const uint8_t* bytes, const CsvField& field, std::string* text,
                 std::string* error);

}  // namespace vorlent::butil
