// Reading and writing the sequential record format.
#include "tools/butil/sequential_file.h"

namespace vorlent::butil {

// Records are added as they are read, so those before a malformed one stay in `records` when this
// returns false.
bool ParseSequential(std::string_view text, btrieve::RecordList* records, std::string* error) {
  size_t at = 0;
  for (size_t n = 1; at < text.size(); ++n) {
    // Ctrl-Z counts only where a record would start; inside a record it is data, stepped over by
    // length.
    if (text[at] == '\x1A') break;
    size_t length = 0, digits = 0;
    // Six digits cannot overflow `length`, yet suffice to exceed 65535. A seventh fails the comma
    // test.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 6) {
      length = length * 10 + static_cast<size_t>(text[at++] - '0');
      ++digits;
    }
    if (digits == 0 || at >= text.size() || text[at] != ',' || length > 65535) {
      *error = "record " + std::to_string(n) + ": expected its length and a comma";
      return false;
    }
    ++at;
    // For "3,abc\r\n", `at` is 2 and 5 bytes remain, exactly 3 + 2.
    if (text.size() - at < length + 2 || text.substr(at + length, 2) != "\r\n") {
      *error = "record " + std::to_string(n) + ": not " + std::to_string(length) +
               " bytes followed by carriage return and line feed";
      return false;
    }
    records->Add(text.substr(at, length));
    at += length + 2;
  }
  return true;
}

void AppendSequential(std::string_view record, std::string* out) {
  *out += std::to_string(record.size());
  *out += ',';
  *out += record;
  *out += "\r\n";
}

}  // namespace vorlent::butil
