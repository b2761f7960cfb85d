// A description file (VLT.DSC) with a view of each of some data files, ready to edit: the
// record length, one key, a column for each of that key's segments and for the file's other
// text fields, with remarks between the values that say what each one is.
#pragma once

#include <string>
#include <vector>

#include "platform/btrieve/file_layout.h"

namespace vorlent::butil {

// The type code that VLT.DSC gives a segment: its extended type, 14 for the old-style binary.
int DescriptionTypeCode(btrieve::KeyType type);

// One data file to describe as a view.
struct ViewSource {
  btrieve::FileLayout layout;
  std::string fileName;  // without its directory
  int key = 0;           // which must be a key of `layout`, or 0 for a file without keys
  uint32_t longestRecord = 0;
  // Some of its records, which tell the fields that hold text from those that do not.
  std::vector<std::string> records;
};

// The key a view browses by when none is chosen: the first whose first segment is text that
// the pop-up shows (string or zstring), else key 0.
int DefaultViewKey(const btrieve::FileLayout& layout);

// False, with `error` saying how to make it fit, when a view cannot name the data file
// `file_name` (more than 12 characters): the pop-up would open another name.
bool FitsAView(const std::string& file_name, std::string* error);

// The text of the file: one view of each source, in order. Each view shows the key's segments,
// then the text fields of the file's other keys that hold text in its records, as long as the
// window holds them. What the file cannot say as it stands (a quote in a name, fields beyond
// the 4096 bytes a view reads) is added to `warnings`. `typed` describes the views for
// typed-fields = yes: the number, date and time fields of the keys become columns too, a date or
// a time as wide as its value's text.
std::string DescriptionFileText(const std::vector<ViewSource>& views,
                                std::vector<std::string>* warnings, bool typed = false);

}  // namespace vorlent::butil
