// One view of a description file (VLT.DSC) as CSV fields: its fields with their offsets
// counted from 0, their headings, and the key it browses by. The file is read by Vorlent's own
// description-file reader, so what loads here is what the pop-up shows.
#pragma once

#include <string>

#include "tools/butil/csv_format.h"

namespace vorlent::butil {

struct DescriptionView {
  std::vector<CsvField> fields;
  std::vector<std::string> headings;  // CP437, as the file holds them
  int keyNumber = 0;
  std::string dataFileName;
};

// Reads the description file at `path` into the view table with the pop-up's reader. False,
// with `error` saying why, when it does not load: where the reader stopped, as
// PATH:LINE:COLUMN: the value, its text and the rule it broke. `typed_fields` reads it as the
// pop-up does when typed fields are chosen (decimal places in a type, TYPE.PLACES).
bool LoadDescription(const std::string& path, std::string* error, bool typed_fields = false);

// What the reader's report says of a load that failed, in the form above.
std::string DescriptionStopMessage(const std::string& path);

// "PATH:LINE:COLUMN: " of a place in the file.
std::string PlaceText(const std::string& path, int line, int column);

// Reads view `number` (from 1) of the description file at `path`. False, with `error` saying
// why, when the file does not load, has no such view, or a field has a type or length that
// cannot be converted.
bool ReadDescriptionView(const std::string& path, int number, DescriptionView* view,
                         std::string* error);

// The description file that --view reads when none is named: VLT.DSC beside `data_file`.
std::string DescriptionFileBeside(const std::string& data_file);

}  // namespace vorlent::butil
