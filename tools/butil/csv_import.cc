// Reading CSV rows from a stream and turning them into records (see csv_import.h).
#include "tools/butil/csv_import.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace vorlent::butil {
namespace {

// Reads CSV text row by row and turns each data row into one record of the list. CsvRecords checks
// the fields against the record length, then calls CsvReader::Next until the end or an error; Next
// takes its bytes through Get and Peek, which share one block buffer. The same row and record
// variables are reused from line to line. Records added before a failing row stay in the list.
bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

}  // namespace

int CsvReader::Get() {
  int c = Peek();
  if (c != EOF) ++at_;
  return c;
}

int CsvReader::Peek() {
  // Refills only when the whole block is taken, and does not advance at_ past the byte it returns,
  // so the next Get returns the byte just peeked at.
  if (at_ == end_) {
    at_ = 0;
    end_ = std::fread(buffer_, 1, sizeof buffer_, in_);
    if (end_ == 0) return EOF;
  }
  // By way of unsigned char, byte 0xFF becomes 255 and not a negative value that could pass for
  // EOF.
  return static_cast<unsigned char>(buffer_[at_]);
}

CsvReader::Result CsvReader::Next(std::vector<std::string>* row, std::string* error) {
  row->clear();
  std::string field;
  // field_started tells a quoted empty field from no field at all: a line of just "" is a row with
  // one empty column, not a blank line.
  bool quoted = false, field_started = false;
  size_t quote_line = line_;  // where the open quoted field began, for its message
  for (;;) {
    int c = Get();
    if (c == EOF) {
      if (std::ferror(in_)) {
        Fail(error, std::string("cannot read: ") + std::strerror(errno));
        return Result::kError;
      }
      if (quoted) {
        Fail(error, "line " + std::to_string(quote_line) + ": a quoted field does not end");
        return Result::kError;
      }
      // A last line without a line end still makes a row: "a," at the end of the stream gives two
      // columns, the second empty.
      if (field.empty() && row->empty() && !field_started) return Result::kEnd;
      row->push_back(std::move(field));
      return Result::kRow;
    }
    if (quoted) {
      if (c == '"' && Peek() == '"') {
        field += '"';
        Get();
      } else if (c == '"') {
        quoted = false;
      } else {
        if (c == '\n') ++line_;
        field += static_cast<char>(c);
      }
    } else if (c == '"' && field.empty() && !field_started) {
      quoted = field_started = true;
      quote_line = line_;
    } else if (c == delimiter_) {
      row->push_back(std::move(field));
      field.clear();
      field_started = false;
    } else if (c == '\n' || c == '\r') {
      // CR LF is one line end; left in the stream, the LF would read as a blank line of its own.
      if (c == '\r' && Peek() == '\n') Get();
      ++line_;
      if (field.empty() && row->empty() && !field_started) return Result::kBlankLine;
      row->push_back(std::move(field));
      return Result::kRow;
    } else {
      field += static_cast<char>(c);
      field_started = true;
    }
  }
}

size_t CsvRows::RowOf(size_t record) const {
  size_t before = std::upper_bound(skipped_.begin(), skipped_.end(), record) - skipped_.begin();
  return record + 1 + before;
}

bool CsvRecords(FILE* in, const CsvFormat& format, uint16_t record_length,
                btrieve::RecordList* records, CsvRows* rows, std::string* error) {
  const std::vector<CsvField>& fields = format.fields;
  for (size_t c = 0; c < fields.size(); ++c) {
    const CsvField& f = fields[c];
    if (!f.skip && f.offset + f.length > record_length) {
      return Fail(error, "the field of column " + std::to_string(c + 1) + " (" + f.spec +
                             ") lies outside the record of " + std::to_string(record_length) +
                             " bytes");
    }
  }
  const size_t first_record = records->size();
  CsvReader reader(in, format.delimiter);
  std::vector<std::string> row;
  std::vector<uint8_t> record;
  std::string text, why;
  // The heading line and a byte order mark belong to the first row that is not blank: blank
  // lines before it are skipped as they are anywhere else.
  bool first = true;
  for (size_t r = 1;; ++r) {
    CsvReader::Result result = reader.Next(&row, error);
    if (result == CsvReader::Result::kError) return false;
    if (result == CsvReader::Result::kEnd) return true;
    if (result == CsvReader::Result::kBlankLine) {
      rows->Skipped(records->size() - first_record);
      continue;
    }
    const bool first_row = std::exchange(first, false);
    if (first_row && format.header) {
      rows->Skipped(records->size() - first_record);
      continue;
    }
    // A spreadsheet's UTF-8 file may start with a byte order mark, which is no text (and no
    // character of CP437), nor a digit of any other column.
    if (first_row && format.encoding && format.encoding->is_utf8() &&
        row[0].rfind(kUtf8Mark, 0) == 0) {
      row[0].erase(0, 3);
    }
    if (row.size() != fields.size()) {
      return Fail(error, "row " + std::to_string(r) + " has " + std::to_string(row.size()) +
                             " columns; " + std::to_string(fields.size()) + " fields are given");
    }
    record.assign(record_length, 0);
    for (size_t c = 0; c < fields.size(); ++c) {
      const CsvField& f = fields[c];
      if (f.skip) continue;
      const std::string* value = &row[c];
      if (format.encoding && IsTextField(f)) {
        if (!format.encoding->ToCodePage(row[c], &text, &why)) {
          return Fail(error, CsvFormat::Where(r, c + 1) + why);
        }
        value = &text;
      }
      if (f.rest && f.type == btrieve::KeyType::kOldBinary) {
        if (!BinaryBytes(*value, &text, &why)) return Fail(error, CsvFormat::Where(r, c + 1) + why);
        value = &text;
      }
      if (f.rest) {
        size_t end = f.offset + value->size();
        if (end > 65535) {
          return Fail(error,
                      CsvFormat::Where(r, c + 1) + "the record would be longer than 65535 bytes");
        }
        if (record.size() < end) record.resize(end, 0);
        std::memcpy(record.data() + f.offset, value->data(), value->size());
      } else if (!ConvertField(*value, f, &record[f.offset], &why)) {
        return Fail(error, CsvFormat::Where(r, c + 1) + why);
      }
    }
    records->Add(record.data(), record.size());
  }
}

}  // namespace vorlent::butil
