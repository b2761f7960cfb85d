// The replay of a pop-up's held output: every byte, in order, however much; what memory does
// not hold goes to a temporary file that has no name, so nothing is left behind.
#include "platform/host/replay_spool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace vorlent {
namespace {

namespace fs = std::filesystem;

class ReplaySpoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vorlent-spool-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) old_tmpdir_ = old;
    ::setenv("TMPDIR", root_.c_str(), 1);
  }
  void TearDown() override {
    if (old_tmpdir_.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", old_tmpdir_.c_str(), 1);
    }
    fs::remove_all(root_);
  }
  // Replays into a file and reads it back.
  std::string Replay(ReplaySpool& spool) {
    std::string path = root_ + "/out";
    int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
    spool.ReplayTo(fd);
    ::close(fd);
    std::string out(fs::file_size(path), '\0');
    int in = ::open(path.c_str(), O_RDONLY);
    EXPECT_EQ(::read(in, out.data(), out.size()), static_cast<ssize_t>(out.size()));
    ::close(in);
    fs::remove(path);
    return out;
  }
  std::string root_;
  std::string old_tmpdir_;
};

TEST_F(ReplaySpoolTest, EveryByteComesBackInOrder) {
  for (size_t total : {size_t{0}, size_t{100}, ReplaySpool::kMemoryBytes,
                       ReplaySpool::kMemoryBytes + 1, 5 * ReplaySpool::kMemoryBytes + 12345}) {
    ReplaySpool spool;
    std::string expected;
    size_t piece = 1;
    while (expected.size() < total) {
      std::string chunk;
      size_t n = std::min(piece, total - expected.size());
      for (size_t i = 0; i < n; ++i) chunk += static_cast<char>('a' + (expected.size() + i) % 23);
      spool.Append(chunk.data(), chunk.size());
      expected += chunk;
      piece = piece * 3 + 7;
    }
    EXPECT_EQ(spool.size(), total);
    EXPECT_EQ(spool.spilled(), total > ReplaySpool::kMemoryBytes) << total;
    // The overflow file has no name in the temporary directory.
    EXPECT_TRUE(fs::is_empty(root_)) << total;
    EXPECT_FALSE(spool.incomplete());
    EXPECT_TRUE(Replay(spool) == expected) << total;
    EXPECT_EQ(spool.size(), 0u);
    // And it can be used again.
    spool.Append("xyz", 3);
    EXPECT_EQ(Replay(spool), "xyz");
  }
}

TEST_F(ReplaySpoolTest, WithoutAPlaceForTheOverflowItSaysItIsIncomplete) {
  ::setenv("TMPDIR", (root_ + "/missing").c_str(), 1);
  ReplaySpool spool;
  std::string block(ReplaySpool::kMemoryBytes, 'x');
  spool.Append(block.data(), block.size());
  EXPECT_FALSE(spool.incomplete());
  spool.Append("y", 1);
  EXPECT_TRUE(spool.incomplete());
  spool.Clear();
  EXPECT_FALSE(spool.incomplete());
}

}  // namespace
}  // namespace vorlent
