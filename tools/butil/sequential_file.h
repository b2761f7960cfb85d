// The sequential record format that `load` reads and `save` writes: each record as its length
// in decimal, a comma, the record's bytes, then carriage return and line feed. A Ctrl-Z after
// the last record ends the file too.
#pragma once

#include <string>
#include <string_view>

#include "platform/btrieve/record_list.h"

namespace vorlent::butil {

// Appends the records of `text` to `records`. False, with `error` naming the record, when
// the text is not in the format.
bool ParseSequential(std::string_view text, btrieve::RecordList* records, std::string* error);

void AppendSequential(std::string_view record, std::string* out);

}  // namespace vorlent::butil
