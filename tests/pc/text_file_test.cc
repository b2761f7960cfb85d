// The runtime's text streams on the PC: what can be opened as one, and how it reads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/pc/simulated_pc.h"

namespace vorlent {
namespace {

class TextFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vlt-text-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const char* name) const { return dir_ + "/" + name; }

  std::string dir_;
  SimulatedPc pc_;
};

TEST_F(TextFile, ReadsWithoutCarriageReturnsUpToCtrlZ) {
  std::ofstream(Path("a.txt"), std::ios::binary) << "a\r\nb\x1A"
                                                 << "never read";
  int handle = pc_.OpenTextFile(Path("a.txt").c_str());
  ASSERT_GE(handle, 0);
  std::string read;
  for (int c; (c = pc_.ReadTextChar(handle)) >= 0;) read += static_cast<char>(c);
  EXPECT_EQ(read, "a\nb");
  EXPECT_EQ(pc_.ReadTextChar(handle), -1);
  pc_.CloseTextFile(handle);
  EXPECT_EQ(pc_.open_text_files(), 0);
  EXPECT_EQ(pc_.ReadTextChar(handle), -1);
}

// A file that is no regular file would hang the reader (a FIFO without a writer blocks its
// open, /dev/zero never ends) or means nothing as text; none of them opens.
TEST_F(TextFile, OnlyRegularFilesOpen) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(Path("dir"));
  for (const std::string& path :
       {Path("fifo"), Path("dir"), std::string("/dev/zero"), Path("missing")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(pc_.OpenTextFile(path.c_str()), -1);
    EXPECT_EQ(pc_.open_text_files(), 0);
  }
}

}  // namespace
}  // namespace vorlent
