// Reading a whole input file with plain stdio, whose errors are return values.
#include "tools/butil/input_file.h"

#include <errno.h>

#include <cstdio>

namespace vorlent {

bool ReadWholeFile(const std::string& name, std::string* text) {
  const bool standard_input = name == "-";
  std::FILE* in = standard_input ? stdin : std::fopen(name.c_str(), "rb");
  if (in == nullptr) return false;
  text->clear();
  char block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, in)) > 0) text->append(block, n);
  // A directory opens, and its first read fails with EISDIR.
  const bool failed = std::ferror(in) != 0;
  const int why = errno;
  if (!standard_input) std::fclose(in);
  errno = why;
  return !failed;
}

}  // namespace vorlent
