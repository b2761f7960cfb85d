// Running the built vlt-butil from a test, and the file helpers its tests share.
#pragma once

#include <string>
#include <vector>

#include "tests/btrieve/temp_dir.h"

namespace vorlent::btrieve {

struct Result {
  int status;
  std::string out, err;
};

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& text);

// Runs vlt-butil with `args`, standard input from `input`, in `locale` (LC_ALL; "C" unless a
// test is about the locale, so that CSV text is the same whatever the machine's); its scratch
// files in `dir` are gone again when it returns.
Result Butil(const TempDir& dir, std::vector<std::string> args, const std::string& input = "",
             const std::string& locale = "C");

// The names in `dir`, sorted.
std::vector<std::string> Listing(const TempDir& dir);

// The records of a sequential file, and a sequential file of `records`.
std::vector<std::string> Records(const std::string& text);
std::string Sequential(const std::vector<std::string>& records);

}  // namespace vorlent::btrieve
