// The options that `load --csv` and `save --csv` share, as the command line gives them, and the
// CSV format they make: fields given one by one or taken from a view of a description file,
// the heading line, the delimiter and the encoding of string fields.
#pragma once

#include <string>
#include <vector>

#include "tools/butil/csv_format.h"

namespace vorlent::butil {

struct CsvOptions {
  bool csv = false;
  bool header = false;
  std::vector<CsvField> fields;
  int view = 0;          // 0: none
  std::string dsc;       // the description file of --view; empty: VLT.DSC beside the file
  std::string encoding;  // empty: bytes as they are
  char delimiter = ',';
  bool delimiter_given = false;
};

enum class OptionUse { kNotCsv, kFlag, kWithValue, kBad };

// Takes option `name` with its `value` (null when none follows) into `options`: kFlag for an
// option without a value, kWithValue when it used `value`, kNotCsv for an option of another
// kind, kBad with `error` for a value it cannot take.
OptionUse TakeCsvOption(const std::string& name, const std::string* value, CsvOptions* options,
                        std::string* error);

// Whether the options go together; `error` says why not (a command-line fault).
bool CheckCsvOptions(const CsvOptions& options, std::string* error);

// The format the options describe, for the data file at `data_file`; with --view also the
// view's key number in `*view_key`. False, with `error`, when the description file or the
// encoding cannot be used.
bool MakeCsvFormat(const CsvOptions& options, const std::string& data_file, CsvFormat* format,
                   int* view_key, std::string* error);

}  // namespace vorlent::butil
