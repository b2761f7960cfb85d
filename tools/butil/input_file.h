// Reading a whole input file (or standard input) into memory, or as much of it as its first
// bytes say it holds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vorlent {

// Reads all of `name` ("-" for standard input) into `text`. On failure answers false with
// errno saying why; a directory or an unreadable file is a failure, never an exception.
bool ReadWholeFile(const std::string& name, std::string* text);

// As ReadWholeFile, but once `head` bytes are in, reads no more than `limit` of them says the
// input holds (fewer when it ends first).
bool ReadAsFarAsStated(const std::string& name, size_t head,
                       const std::function<uint64_t(std::string_view)>& limit, std::string* text);

}  // namespace vorlent
