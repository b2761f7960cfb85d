// Vorlent's own code reaches the machine only through the PC interface and the host: no file
// of the seven subsystem folders includes a Linux or C library I/O header.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/lint/include_lines.h"

namespace {

namespace fs = std::filesystem;
using vorlent::testing::IncludedHeader;

// Searches the .cc and .h files below the listed folders for I/O headers, one line at a time.
// IncludedHeader turns a line into a header name, or an empty string, and IsIoHeader judges that
// name. One test feeds this pair fixed lines, the other the source tree under VORLENT_SOURCE_DIR.
// The tree test collects offences as path and line number and checks them after the walk, so one
// run can show several.
constexpr const char* kSubsystemFolders[] = {"startup", "popup",  "views",  "browser",
                                             "recmgr",  "screen", "windows"};

bool IsIoHeader(const std::string& header) {
  static const char* const kNames[] = {"unistd.h", "termios.h", "fcntl.h",
                                       "poll.h",   "iostream",  "fstream"};
  for (const char* name : kNames) {
    if (header == name) return true;
  }
  // Matches only at position 0: "sys/ioctl.h" gives 0 and is caught, while "a/sys/b.h" gives npos.
  // An empty header also ends up false here, so callers need not filter lines that include
  // nothing.
  return header.rfind("sys/", 0) == 0;
}

TEST(IoHeaders, IncludeLinesAreRecognised) {
  struct Case {
    const char* line;
    const char* header;
    bool forbidden;
  } cases[] = {
      {"#include <unistd.h>", "unistd.h", true},
      {"  #  include <sys/ioctl.h>  // for the size", "sys/ioctl.h", true},
      {"#include \"sys/types.h\"", "sys/types.h", true},
      {"#include <termios.h>", "termios.h", true},
      {"#include <fcntl.h>", "fcntl.h", true},
      {"#include <poll.h>", "poll.h", true},
      {"#include <iostream>", "iostream", true},
      {"#include <fstream>", "fstream", true},
      {"#include <cstdint>", "cstdint", false},
      {"#include \"screen/video.h\"", "screen/video.h", false},
      {"#include <sstream>", "sstream", false},
      {"// #include <unistd.h> is not used here", "", false},
      {"int x = 0;", "", false},
  };
  for (const Case& c : cases) {
    std::string header = IncludedHeader(c.line);
    EXPECT_EQ(header, c.header) << c.line;
    EXPECT_EQ(IsIoHeader(header), c.forbidden) << c.line;
  }
}

TEST(IoHeaders, NoneInTheSubsystemFolders) {
  fs::path root = VORLENT_SOURCE_DIR;
  int files = 0;
  std::vector<std::string> offences;
  for (const char* folder : kSubsystemFolders) {
    fs::path dir = root / folder;
    // A missing folder ends the test here, before the recursive iterator would throw on it.
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
      std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cc" && ext != ".h")) continue;
      ++files;
      std::ifstream in(entry.path());
      std::string line;
      // Counts lines without an include too, so the reported number is the line's place in the
      // file.
      for (int number = 1; std::getline(in, line); ++number) {
        std::string header = IncludedHeader(line);
        if (IsIoHeader(header)) {
          offences.push_back(fs::relative(entry.path(), root).string() + ":" +
                             std::to_string(number) + " includes <" + header + ">");
        }
      }
    }
  }
  // Without this, a walk that found no source files would pass with an empty offence list.
  EXPECT_GT(files, 0);
  EXPECT_TRUE(offences.empty()) << ::testing::PrintToString(offences);
}

}  // namespace
