// A temporary program directory for description-file tests: ProgramPath points at "vorlent"
// inside it, and VLT.DSC can be written there with any bytes.
#pragma once

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "views/program_directory.h"

namespace vorlent::testing {

class DescriptionDir {
 public:
  DescriptionDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vlt-dsc-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    dir_ = mkdtemp(buffer.data());
    std::string program = dir_ + "/vorlent";
    std::strncpy(ProgramPath, program.c_str(), kProgramPathBytes - 1);
    ProgramPath[kProgramPathBytes - 1] = 0;
  }
  ~DescriptionDir() { std::filesystem::remove_all(dir_); }
  DescriptionDir(const DescriptionDir&) = delete;
  DescriptionDir& operator=(const DescriptionDir&) = delete;

  void Write(std::string_view bytes) const {
    std::ofstream out(dir_ + "/VLT.DSC", std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  void Remove() const { std::filesystem::remove(dir_ + "/VLT.DSC"); }
  const std::string& path() const { return dir_; }

 private:
  std::string dir_;
};

// Values written one per line, each in double quotes.
inline std::string Quoted(const std::vector<std::string>& values) {
  std::string out;
  for (const std::string& v : values) out += "\"" + v + "\"\n";
  return out;
}

// The smallest good file: one view of one field.
inline std::vector<std::string> OneViewValues() {
  return {"1",  "1",  "Customers", "CUST.BTR", "128", "0",  "0", "1",
          "40", "10", "1",         "Name",     "1",   "30", "0"};
}

// A good file of `views` views, each the one view above, with `default_view` as the default.
inline std::string ViewsFile(int default_view, int views) {
  std::vector<std::string> values = {std::to_string(default_view), std::to_string(views)};
  std::vector<std::string> view = OneViewValues();
  for (int i = 0; i < views; ++i) values.insert(values.end(), view.begin() + 2, view.end());
  return Quoted(values);
}

}  // namespace vorlent::testing
