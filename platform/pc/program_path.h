// The path by which the program was started, made absolute: what DOS hands a program as its
// first command-line word, and what Vorlent finds its description file and data files by.
#pragma once

#include <cstddef>

namespace vorlent {

// Resolves `argv0` as a shell found the program: a name holding a slash is taken as it stands
// (made absolute from the current directory when relative); a bare name is searched along PATH
// (the system's default search path when PATH is unset), taking the first executable regular
// file. Symbolic links are never resolved, so a link to the program in a data directory names
// that directory. "." components and repeated slashes are dropped; ".." is kept as written.
// False when the program cannot be found or the path does not fit `out_size` bytes with its
// NUL; `out` is then empty.
bool ResolveProgramPath(const char* argv0, char* out, size_t out_size);

}  // namespace vorlent
