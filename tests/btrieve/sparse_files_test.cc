// Huge sparse files with a real file's control record: an Open costs no more than the pages
// the control record states. The page cache's share of the file after the read shows what was
// touched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/btrieve/data_file.h"
#include "platform/btrieve/index_cache.h"
#include "platform/btrieve/mapped_file.h"
#include "platform/btrieve/status.h"
#include "tests/btrieve/cached_bytes.h"
#include "tests/btrieve/read_image.h"
#include "tests/btrieve/samples.h"
#include "tests/btrieve/temp_dir.h"

namespace vorlent::btrieve {
namespace {

constexpr uint64_t kSparseBytes = uint64_t{256} << 20;

// A copy of sample `name` at `path`, made `size` bytes long by a hole after its own bytes.
void SparseCopy(const std::string& name, const std::string& path, uint64_t size) {
  std::vector<uint8_t> image = FileBytes(SamplesDir() + name);
  ASSERT_FALSE(image.empty());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

// An old file states its pages: the Open maps, reads and checks only those, even when the
// file changed a moment ago and its bytes are compared before and after the read.
TEST(SparseFiles, AnOldFileIsReadOnlyAsFarAsItsStatedPages) {
  REQUIRE_SAMPLES();
  TempDir dir;
  const std::string path = dir.File("MBBSEMU.DAT");
  SparseCopy("MBBSEMU.DAT", path, kSparseBytes);
  IndexCache cache;
  std::shared_ptr<const OpenedFile> file;
  std::string note;
  ASSERT_EQ(cache.Open(path.c_str(), &file, &note), status::kSuccess) << note;
  EXPECT_EQ(file->data.RecordCount(), 4u);
  EXPECT_EQ(file->data.image.size(), 6u * 512);  // the page count 6 at 0x26
  EXPECT_LT(CachedBytes(path), kSparseBytes / 16);
}

// A 6.x file's allocation pairs are searched for where they should be and a little further:
// the search for the pair after the last one ends within a region, not at the file's end.
TEST(SparseFiles, TheSearchForAMissingAllocationPairStaysNearWhereItShouldBe) {
  REQUIRE_SAMPLES();
  TempDir dir;
  const std::string path = dir.File("GALTELA.DAT");
  SparseCopy("GALTELA.DAT", path, kSparseBytes);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::shared_ptr<const MappedFile> mapping = MappedFile::Map(fd, kSparseBytes);
  close(fd);
  ASSERT_TRUE(mapping);
  DataFile data;
  ASSERT_EQ(ReadDataFile(mapping, &data), status::kSuccess) << data.note;
  EXPECT_EQ(data.RecordCount(), 73u);
  // GALTELA's 35 pages and one region of 1024 4096-byte pages after its one pair, with what
  // the system reads ahead around them: far less than the file.
  EXPECT_LT(CachedBytes(path), kSparseBytes / 4);
}

}  // namespace
}  // namespace vorlent::btrieve
