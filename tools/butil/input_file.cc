// Reading a whole input file with plain stdio, whose errors are return values.
#include "tools/butil/input_file.h"

#include <errno.h>

#include <algorithm>
#include <cstdio>

namespace vorlent {

bool ReadWholeFile(const std::string& name, std::string* text) {
  return ReadAsFarAsStated(
      name, 0, [](std::string_view) { return UINT64_MAX; }, text);
}

bool ReadAsFarAsStated(const std::string& name, size_t head,
                       const std::function<uint64_t(std::string_view)>& limit, std::string* text) {
  const bool standard_input = name == "-";
  std::FILE* in = standard_input ? stdin : std::fopen(name.c_str(), "rb");
  if (in == nullptr) return false;
  text->clear();
  char block[65536];
  size_t n;
  uint64_t end = UINT64_MAX;
  bool limited = false;
  while (text->size() < end &&
         (n = std::fread(block, 1, std::min<uint64_t>(sizeof block, end - text->size()), in)) > 0) {
    text->append(block, n);
    if (!limited && text->size() >= head) {
      limited = true;
      end = std::max<uint64_t>(limit(std::string_view(text->data(), head)), head);
      if (text->size() > end) text->resize(end);
    }
  }
  // A directory opens, and its first read fails with EISDIR.
  const bool failed = std::ferror(in) != 0;
  const int why = errno;
  if (!standard_input) std::fclose(in);
  errno = why;
  return !failed;
}

}  // namespace vorlent
