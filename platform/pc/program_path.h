// The path by which the program was started, made absolute: what DOS hands a program as its
// first command-line word, and what Vorlent finds its description file and data files by.
#pragma once

#include <cstddef>

namespace vorlent {

// Resolves `argv0` to the path whose directory holds the program's files: a name holding a
// slash is taken as it stands (made absolute from the current directory when relative); a bare
// name, which the shell found along PATH, is taken as standing in the current directory, the
// directory the program was started in. Symbolic links are never resolved, so a link to the
// program in a data directory names that directory. "." components and repeated slashes are
// dropped; ".." is kept as written. False when the current directory cannot be named or the path
// does not fit `out_size` bytes with its NUL; `out` is then empty.
bool ResolveProgramPath(const char* argv0, char* out, size_t out_size);

}  // namespace vorlent
