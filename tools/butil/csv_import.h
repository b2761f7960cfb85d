// Records from a CSV file: each column is converted to the type of one fixed field of the
// record (OFFSET:LENGTH:TYPE, as keys are described) and stored at its offset; bytes that no
// field covers are zero.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/btrieve/file_layout.h"
#include "platform/btrieve/record_list.h"

namespace vorlent::butil {

struct CsvField {
  uint16_t offset = 0;
  uint16_t length = 0;
  btrieve::KeyType type = btrieve::KeyType::kString;
};

// Parses one --field value.
bool ParseCsvField(const std::string& text, CsvField* field, std::string* error);

// The rows of RFC 4180 CSV text (quoted fields with "" for a quote; lines end in LF or CRLF).
bool ParseCsv(std::string_view text, std::vector<std::vector<std::string>>* rows,
              std::string* error);

// Converts `text` into `length` bytes of `type` at `out`. False when it does not fit.
bool ConvertField(const std::string& text, const CsvField& field, uint8_t* out, std::string* error);

// Builds one record of `record_length` bytes from each row.
bool CsvRecords(std::string_view text, bool skip_header, const std::vector<CsvField>& fields,
                uint16_t record_length, btrieve::RecordList* records, std::string* error);

}  // namespace vorlent::butil
