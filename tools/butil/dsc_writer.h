// A description file (VLT.DSC) with one view of a data file, ready to edit: the record length,
// one key, and a column for each of that key's segments, with remarks between the values that
// say what each one is.
#pragma once

#include <string>
#include <vector>

#include "platform/btrieve/file_layout.h"

namespace vorlent::butil {

// The type code that VLT.DSC gives a segment: its extended type, 14 for the old-style binary.
int DescriptionTypeCode(btrieve::KeyType type);

// The text of the file for key `key` of `layout` (which must have that key, or no keys at all
// with `key` 0). `file_name` is the data file's name without its directory; `longest_record`
// the length of its longest record. What the file cannot say as it stands (a name longer than
// 12 characters, fields beyond the 4096 bytes a view reads) is added to `warnings`.
std::string DescriptionFileText(const btrieve::FileLayout& layout, int key,
                                const std::string& file_name, uint32_t longest_record,
                                std::vector<std::string>* warnings);

}  // namespace vorlent::butil
