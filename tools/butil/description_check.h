// `vlt-butil check`: every problem of a description file (VLT.DSC) that a user would otherwise
// meet as a pop-up that unloads or a view that does not open. The file is read with the
// pop-up's own reader; each view's data file is opened and read with the record manager, by
// the requests the pop-up makes, and compared with the view.
#pragma once

#include <string>
#include <vector>

namespace vorlent::butil {

struct CheckResult {
  // One line each, GNU style: PATH:LINE:COLUMN: what is wrong ("warning: " for what the
  // pop-up survives).
  std::vector<std::string> problems;
  int views = 0;          // views read in full
  bool opensAll = false;  // the file loads and every view opens
};

// `typed_fields`: checks the file as the pop-up uses it when typed fields are chosen (number,
// date and time fields shown as values, S reading a value for their keys).
CheckResult CheckDescriptionFile(const std::string& path, bool typed_fields = false);

// The name in `directory` that differs from `name` only in case, or empty when there is none.
std::string NameInOtherCase(const std::string& directory, const std::string& name);

}  // namespace vorlent::butil
