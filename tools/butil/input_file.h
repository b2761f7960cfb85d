// Reading a whole input file (or standard input) into memory.
#pragma once

#include <string>

namespace vorlent {

// Reads all of `name` ("-" for standard input) into `text`. On failure answers false with
// errno saying why; a directory or an unreadable file is a failure, never an exception.
bool ReadWholeFile(const std::string& name, std::string* text);

}  // namespace vorlent
