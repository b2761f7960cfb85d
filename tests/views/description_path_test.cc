// Where the description file and the data files are looked for: the program's directory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "views/program_directory.h"

namespace vorlent::testing {
namespace {

TEST(ProgramDirectory, DropsTheProgramNameFromThePath) {
  struct Case {
    std::string program_path;
    const char* file;
    std::string expected;
  } cases[] = {
      {"/opt/vlt/vorlent", "VLT.DSC", "/opt/vlt/VLT.DSC"},
      {"/vorlent", "VLT.DSC", "/VLT.DSC"},
      {"/data/vorlent", "CUST.BTR", "/data/CUST.BTR"},
      {"vorlent", "VLT.DSC", "VLT.DSC"},
      // Shorter than the program name: no directory, the name alone.
      {"/a/vlt", "VLT.DSC", "VLT.DSC"},
      {"/v", "VLT.DSC", "VLT.DSC"},
      {"vlt", "VLT.DSC", "VLT.DSC"},
      {"", "VLT.DSC", "VLT.DSC"},
      {"/" + std::string(118, 'd') + "/vorlent", "VLT.DSC",
       "/" + std::string(118, 'd') + "/VLT.DSC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program_path);
    std::strcpy(ProgramPath, c.program_path.c_str());
    char out[160];
    ASSERT_TRUE(PathInProgramDirectory(c.file, out, sizeof out));
    EXPECT_EQ(std::string(out), c.expected);
  }
}

TEST(ProgramDirectory, RefusesWhatDoesNotFitAndStaysInsideTheBuffers) {
  std::strcpy(ProgramPath, "/data/vorlent");
  char out[16];
  std::memset(out, 'z', sizeof out);
  EXPECT_FALSE(PathInProgramDirectory("CUSTOMERS.BTR", out, 19));  // "/data/" + 13 + NUL = 20
  EXPECT_STREQ(out, "");
  EXPECT_TRUE(PathInProgramDirectory("CUST.BTR", out, 15));
  EXPECT_STREQ(out, "/data/CUST.BTR");
  EXPECT_FALSE(PathInProgramDirectory("CUST.BTR", out, 14));

  // A ProgramPath without its NUL is read no further than its buffer.
  std::memset(ProgramPath, 'p', kProgramPathBytes);
  char wide[200];
  EXPECT_TRUE(PathInProgramDirectory("VLT.DSC", wide, sizeof wide));
  EXPECT_EQ(std::string(wide), std::string(kProgramPathBytes - 1 - 7, 'p') + "VLT.DSC");
  ProgramPath[0] = 0;
}

}  // namespace
}  // namespace vorlent::testing
