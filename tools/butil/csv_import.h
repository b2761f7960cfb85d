// Records from a CSV file, read as a stream: each column is converted to the type of one field
// of the record and stored at its offset; bytes that no field covers are zero. The input is
// read in blocks and only the current row is held, so a file of any size loads in the memory
// its records take.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/btrieve/record_list.h"
#include "tools/butil/csv_format.h"

namespace vorlent::butil {

// The rows of RFC 4180 CSV text from a stream: fields quoted with "" for a quote, lines ending
// in LF, CRLF or CR, any single-byte delimiter.
class CsvReader {
 public:
  CsvReader(FILE* in, char delimiter) : in_(in), delimiter_(delimiter) {}
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  enum class Result { kRow, kBlankLine, kEnd, kError };
  // Reads the next line into `row`. kError, with `error` saying why, for a quoted field that
  // does not end or a read error.
  Result Next(std::vector<std::string>* row, std::string* error);

 private:
  int Get();
  int Peek();

  FILE* in_;
  char delimiter_;
  size_t line_ = 1;
  size_t at_ = 0, end_ = 0;
  char buffer_[1 << 16];
};

// The CSV row of each record loaded, for messages about a record found wanting later (a
// repeated key value): kept as the rows that gave no record (the heading, blank lines), a
// few numbers where one for every row would take 8 bytes a record.
class CsvRows {
 public:
  // A row that gave no record, met when `records_before` records had been loaded.
  void Skipped(size_t records_before) { skipped_.push_back(records_before); }
  // The row (from 1) of the `record`-th record loaded (from 0).
  size_t RowOf(size_t record) const;

 private:
  std::vector<size_t> skipped_;  // ascending
};

// Adds one record of `record_length` bytes (longer where a field runs to the end) for each row
// of `in` to `records`, and the rows that gave none to `rows`. False, with `error` naming the
// row and column, for a value that does not fit its field.
bool CsvRecords(FILE* in, const CsvFormat& format, uint16_t record_length,
                btrieve::RecordList* records, CsvRows* rows, std::string* error);

}  // namespace vorlent::butil
