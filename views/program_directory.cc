// Paths beside the program (see program_directory.h).
#include "views/program_directory.h"

#include <cstring>

namespace vorlent {

char ProgramPath[kProgramPathBytes];

namespace {

constexpr int kProgramNameLength = 7;

// Length of the directory part of ProgramPath, never beyond its buffer.
int DirectoryLength() {
  int length = static_cast<int>(strnlen(ProgramPath, kProgramPathBytes - 1));
  return length > kProgramNameLength ? length - kProgramNameLength : 0;
}

}  // namespace

bool PathInProgramDirectory(const char* file_name, char* out, int out_size) {
  if (out_size <= 0) return false;
  out[0] = 0;
  int directory = DirectoryLength();
  int name = static_cast<int>(std::strlen(file_name));
  if (directory + name + 1 > out_size) return false;
  std::memcpy(out, ProgramPath, static_cast<size_t>(directory));
  std::memcpy(out + directory, file_name, static_cast<size_t>(name) + 1);
  return true;
}

}  // namespace vorlent
