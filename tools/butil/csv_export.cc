// Writing records as CSV lines (see csv_export.h).
#include "tools/butil/csv_export.h"

#include <cstdio>

namespace vorlent::butil {
namespace {

// Turns headings and records into CSV text appended to the caller's string. AppendCsvHeadings and
// AppendCsvRecord each build one string per column, converted from the code page where the format
// has an encoding, and hand the columns to AppendCsvLine, which alone decides on quoting. A
// failure returns through Fail before that call, so the output gains no partial line.
bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

}  // namespace

void AppendCsvLine(const std::vector<std::string>& columns, char delimiter, std::string* out) {
  for (size_t c = 0; c < columns.size(); ++c) {
    const std::string& text = columns[c];
    if (c > 0) *out += delimiter;
    // A lone empty column is quoted, or its line would read back as a blank line.
    bool quote = text.find_first_of(std::string("\"\r\n") + delimiter) != std::string::npos ||
                 (columns.size() == 1 && text.empty());
    if (!quote) {
      *out += text;
      continue;
    }
    *out += '"';
    // A quote inside the text is doubled, so x"y is written as "x""y".
    for (char ch : text) {
      if (ch == '"') *out += '"';
      *out += ch;
    }
    *out += '"';
  }
  *out += '\n';
}

bool AppendCsvHeadings(const CsvFormat& format, std::string* out, std::string* error) {
  std::vector<std::string> columns;
  for (size_t c = 0; c < format.headings.size(); ++c) {
    std::string text = format.headings[c], why;
    if (format.encoding && !format.encoding->FromCodePage(format.headings[c], &text, &why)) {
      return Fail(error, CsvFormat::Where(1, c + 1) + why);
    }
    columns.push_back(text);
  }
  AppendCsvLine(columns, format.delimiter, out);
  return true;
}

bool AppendCsvRecord(std::string_view record, size_t row, const CsvFormat& format, std::string* out,
                     std::string* error) {
  std::vector<std::string> columns(format.fields.size());
  std::string why;
  for (size_t c = 0; c < format.fields.size(); ++c) {
    const CsvField& f = format.fields[c];
    if (f.skip) continue;
    size_t end = f.rest ? record.size() : f.offset + size_t{f.length};
    if (f.offset > record.size() || end > record.size()) {
      return Fail(error, CsvFormat::Where(row, c + 1) + "the record is only " +
                             std::to_string(record.size()) + " bytes long");
    }
    std::string& text = columns[c];
    if (f.rest && f.type == btrieve::KeyType::kOldBinary) {
      text = BinaryText(record.substr(f.offset));
    } else if (f.rest) {
      text.assign(record.substr(f.offset));
    } else if (!FormatField(reinterpret_cast<const uint8_t*>(record.data()) + f.offset, f, &text,
                            &why)) {
      return Fail(error, CsvFormat::Where(row, c + 1) + why);
    }
    if (int control = FirstControlByte(text); IsTextField(f) && !format.raw_text && control >= 0) {
      char b[16];
      std::snprintf(b, sizeof b, "0x%02X", static_cast<unsigned>(control) & 0xFFu);
      return Fail(error, CsvFormat::Where(row, c + 1) + "the text holds the control byte " + b +
                             ", which a CSV text column does not carry (save the field as " +
                             "binary, or with --encoding cp437 for its bytes as they are)");
    }
    if (format.encoding && IsTextField(f)) {
      std::string converted;
      if (!format.encoding->FromCodePage(text, &converted, &why)) {
        return Fail(error, CsvFormat::Where(row, c + 1) + why);
      }
      text = std::move(converted);
    }
  }
  AppendCsvLine(columns, format.delimiter, out);
  return true;
}

}  // namespace vorlent::butil
