// Reading the #include lines of a source file, for the tests that keep the logic folders apart
// from the platform and from each other.
#pragma once

#include <string>
#include <string_view>

namespace vorlent::testing {

// The header named by an #include line, or "" when the line includes nothing.
inline std::string IncludedHeader(std::string_view line) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string_view::npos || line[i] != '#') return "";
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string_view::npos || line.substr(i, 7) != "include") return "";
  i = line.find_first_of("<\"", i + 7);
  if (i == std::string_view::npos) return "";
  char close = line[i] == '<' ? '>' : '"';
  size_t end = line.find(close, i + 1);
  if (end == std::string_view::npos) return "";
  return std::string(line.substr(i + 1, end - i - 1));
}

}  // namespace vorlent::testing
