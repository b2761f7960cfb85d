// Records as CSV lines: the mirror of csv_import.h. Each field's bytes become the text that
// load --csv turns back into the same bytes; a value that has no such text is an error naming
// its row and column, as is a character that the encoding cannot hold.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/butil/csv_format.h"

namespace vorlent::butil {

// Appends one CSV line (ending in LF) of `columns`, quoting those that need it.
void AppendCsvLine(const std::vector<std::string>& columns, char delimiter, std::string* out);

// Appends the line of headings.
bool AppendCsvHeadings(const CsvFormat& format, std::string* out, std::string* error);

// Appends the line of `record`, the file's `row`-th line (for messages).
bool AppendCsvRecord(std::string_view record, size_t row, const CsvFormat& format, std::string* out,
                     std::string* error);

}  // namespace vorlent::butil
