// The options that `load --csv` and `save --csv` share, as the command line gives them, and the
// CSV format they make: fields given one by one or taken from a view of a description file,
// the heading line, the delimiter and the encoding of string fields.
#pragma once

#include <string>
#include <vector>

#include "tools/butil/csv_format.h"
#include "tools/command_line.h"

namespace vorlent::butil {

struct CsvOptions {
  bool csv = false;
  bool header = false;
  std::vector<CsvField> fields;
  int view = 0;          // 0: none
  std::string dsc;       // the description file of --view; empty: VLT.DSC beside the file
  std::string encoding;  // empty: UTF-8 in a UTF-8 locale, else bytes as they are
  char delimiter = ',';
  bool delimiter_given = false;
};

// Adds the CSV options (--csv, --header, --field, --view, --dsc, --encoding, --delimiter) to a
// command's option table; they fill `options`, which must outlive the table.
void AddCsvOptions(CsvOptions* options, std::vector<tools::Option>* table);

// Whether the options go together; `error` says why not (a command-line fault).
bool CheckCsvOptions(const CsvOptions& options, std::string* error);

// Whether the options go with save --sqlite, which takes its columns from --field or --view
// (or none: the whole record only) and has no use for the CSV text's own options.
bool CheckSqliteOptions(const CsvOptions& options, std::string* error);

// What --view brings beside the fields: the view's key, and a note when the view is of another
// data file than the one named (a wrong view number, most likely).
struct ViewUse {
  int key = 0;
  std::string note;
};

// The format the options describe, for the data file at `data_file`. False, with `error`, when
// the description file or the encoding cannot be used.
bool MakeCsvFormat(const CsvOptions& options, const std::string& data_file, CsvFormat* format,
                   ViewUse* view, std::string* error);

// The description file that --view reads: --dsc, or VLT.DSC beside the data file.
std::string DescriptionFilePath(const CsvOptions& options, const std::string& data_file);

}  // namespace vorlent::butil
