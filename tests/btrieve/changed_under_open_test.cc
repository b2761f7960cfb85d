// Files changed on disk while they are open: a data file rewritten in place under its index
// (emptied, cut and grown back, its pages given to others) answers status 2 for a record its
// slot no longer holds, never zeros or a deleted record as one; a cache file cut or written to
// under its mapping answers 2, never "not found", and is dropped, so that the next Open
// builds or loads the indexes again and stores them sound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/btrieve/data_file.h"
#include "platform/btrieve/fragment_chain.h"
#include "platform/btrieve/index_cache.h"
#include "platform/btrieve/record_manager.h"
#include "tests/btrieve/read_image.h"
#include "tests/btrieve/samples.h"
#include "tests/btrieve/session.h"
#include "tests/btrieve/temp_dir.h"
#include "tests/btrieve/test_files.h"
#include "tests/btrieve/v8_file.h"

namespace vorlent::btrieve {
namespace {

// Writes `bytes` over the file at `path` from its start, in place: same inode, nothing cut.
void Overwrite(const std::string& path, const std::vector<uint8_t>& bytes) {
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// What a rewrite in place leaves of a data file's image, given the offsets in the image of
// every live record's slot and of every page that holds one.
struct Rewrite {
  const char* what;
  std::function<void(const FileLayout&, std::vector<uint8_t>*, const std::vector<size_t>& slots,
                     const std::vector<size_t>& pages)>
      change;
};

const Rewrite kRewrites[] = {
    {"zeroed", [](const FileLayout&, std::vector<uint8_t>* b, const std::vector<size_t>&,
                  const std::vector<size_t>&) { std::fill(b->begin(), b->end(), 0); }},
    // Every record deleted: the mark the reader goes by cleared, the rest of the slot kept.
    {"its records deleted",
     [](const FileLayout& l, std::vector<uint8_t>* b, const std::vector<size_t>& slots,
        const std::vector<size_t>&) {
       for (size_t slot : slots) {
         uint8_t* s = b->data() + slot;
         if (l.compressed) {
           s[VariablePointerBytes(l)] = 0;
         } else if (l.format != FileFormat::kOld) {
           PutLe16(s, 0);
         } else {
           std::fill(s + 4, s + l.physicalRecordLength, 0);
         }
       }
     }},
    // The pages that held the records now hold others: their headers name those.
    {"its data pages given to other pages",
     [](const FileLayout& l, std::vector<uint8_t>* b, const std::vector<size_t>&,
        const std::vector<size_t>& pages) {
       // The low byte of the page number: byte 0 in 8.x files, byte 2 before.
       for (size_t page : pages) (*b)[page + (l.format == FileFormat::kV8 ? 0 : 2)] ^= 1;
     }},
};

struct DataCase {
  const char* what;
  std::vector<uint8_t> image;
};

std::vector<DataCase> DataCases() {
  std::vector<int32_t> numbers;
  for (int32_t i = 0; i < 300; ++i) numbers.push_back(i);
  std::vector<DataCase> cases = {{"6.x", NumbersFile(numbers).image},
                                 {"8.x", V8File(false).image},
                                 {"8.x compressed", V8File(true).image}};
  if (!SamplesDir().empty())
    cases.push_back({"old format", FileBytes(SamplesDir() + "ZIPTBL.DAT")});
  return cases;
}

// Every Get that reads a record of the rewritten file answers 2, through a block opened
// before the rewrite; what the same Gets answered before it, they answer for a copy rewritten
// with the same bytes.
TEST(ChangedUnderOpen, ADataFileRewrittenInPlaceAnswersTwoForSlotsThatHoldNoRecord) {
  for (const DataCase& c : DataCases()) {
    DataFile data;
    ASSERT_EQ(ReadDataFile(Bytes(c.image.data(), c.image.size()), &data), 0) << c.what;
    ASSERT_GT(data.RecordCount(), 0u);
    const uint32_t first = data.Address(0);
    const uint32_t page_size =
        data.layout.format == FileFormat::kV8 ? V8File::kPage : data.layout.pageSize;
    std::vector<size_t> slots, pages;
    for (uint32_t address : data.addresses) {
      slots.push_back(static_cast<size_t>(data.SlotAt(address, 1) - c.image.data()));
      const size_t page = slots.back() - slots.back() % page_size;
      if (pages.empty() || pages.back() != page) pages.push_back(page);
    }
    std::vector<std::function<void(const std::string&)>> rewrites;
    for (const Rewrite& r : kRewrites) {
      std::vector<uint8_t> changed = c.image;
      r.change(data.layout, &changed, slots, pages);
      rewrites.push_back([changed](const std::string& path) { Overwrite(path, changed); });
    }
    // Cut to nothing and grown back to its size: zeros that no fault announces.
    rewrites.push_back([&c](const std::string& path) {
      ASSERT_EQ(truncate(path.c_str(), 0), 0);
      ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.image.size())), 0);
    });
    const char* names[] = {kRewrites[0].what, kRewrites[1].what, kRewrites[2].what,
                           "cut and grown back"};
    for (size_t r = 0; r < rewrites.size(); ++r) {
      SCOPED_TRACE(std::string(c.what) + ", " + names[r]);
      TempDir dir;
      const std::string path = dir.File("FILE.DAT");
      WriteFileBytes(path, c.image);
      IndexCache cache;
      RecordManager m(&cache);
      Session s(m);
      ASSERT_EQ(s.Open(path), 0) << m.LastOpenNote(0);
      ASSERT_EQ(s.Call(op::kGetFirst, 0), 0);
      const std::string record = s.record;
      rewrites[r](path);
      EXPECT_EQ(s.Call(op::kGetFirst, 0), status::kIoError) << "a record of " << s.record.size();
      EXPECT_EQ(s.Call(op::kGetLast, 0), status::kIoError);
      EXPECT_EQ(s.Call(op::kGetFirst + op::kGetKeyBias, 0), status::kIoError);
      EXPECT_EQ(s.Call(op::kStepFirst, 0), status::kIoError);
      EXPECT_EQ(s.Direct(first, 0), status::kIoError);
      // The same bytes written back: the slots hold their records again.
      Overwrite(path, c.image);
      EXPECT_EQ(s.Call(op::kGetFirst, 0), 0);
      EXPECT_EQ(s.record, record);
    }
  }
}

// A cache file changed while the indexes of an open file lie in its mapping. The real sample
// has long settled, so its indexes are stored and served from the cache file at once.
struct CacheFileChange {
  const char* what;
  std::function<void(const std::string& path, const std::vector<uint8_t>& sound)> change;
  bool lost;     // its mapping loses pages: every Get through the open block answers 2
  bool rebuilt;  // the next Open builds the indexes (else it loads them again)
};

TEST(ChangedUnderOpen, ACacheFileChangedWhileMappedIsDroppedAndItsIndexesMadeAgain) {
  REQUIRE_SAMPLES();
  const std::string path = SamplesDir() + "ZIPTBL.DAT";
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  const long page = sysconf(_SC_PAGESIZE);
  const CacheFileChange cases[] = {
      {"cut to nothing",
       [](const std::string& p, const std::vector<uint8_t>&) {
         ASSERT_EQ(truncate(p.c_str(), 0), 0);
       },
       true, true},
      {"cut to its first page",
       [page](const std::string& p, const std::vector<uint8_t>&) {
         ASSERT_EQ(truncate(p.c_str(), page), 0);
       },
       true, true},
      {"zeroed in place",
       [](const std::string& p, const std::vector<uint8_t>& sound) {
         Overwrite(p, std::vector<uint8_t>(sound.size(), 0));
       },
       false, true},
      {"a byte of its entries changed in place",
       [](const std::string& p, const std::vector<uint8_t>& sound) {
         std::vector<uint8_t> b = sound;
         b[b.size() / 2] ^= 0x10;
         Overwrite(p, b);
       },
       false, true},
      // Another process's load marks it used: its times change, its bytes do not.
      {"marked used by another process",
       [](const std::string& p, const std::vector<uint8_t>&) {
         ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), nullptr, 0), 0);
       },
       false, false},
  };
  for (const CacheFileChange& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    IndexCache cache(32, size_t{1} << 30, IndexStore(folder.File("vorlent")));
    RecordManager m(&cache);
    Session s(m);
    ASSERT_EQ(s.Open(path), 0);
    ASSERT_EQ(cache.IndexBuilds(), 1u);
    const std::string stored = cache.store().PathFor(IdentityOf(st));
    ASSERT_EQ(cache.store().StoredFor(path), stored) << "served from the cache file";
    ASSERT_EQ(s.Call(op::kGetLast, 0), 0);
    const std::string last = s.record;
    const std::string key = s.KeyBuffer(255);
    ASSERT_EQ(s.Search(op::kGetEqual, 0, key), 0);
    const std::vector<uint8_t> sound = FileBytes(stored);
    ASSERT_GT(sound.size(), static_cast<size_t>(4 * page)) << "a cache file of several pages";

    c.change(stored, sound);
    if (c.lost) {
      EXPECT_EQ(s.Search(op::kGetEqual, 0, key), status::kIoError) << "never 4 (not found)";
      EXPECT_EQ(s.Call(op::kGetLast, 0), status::kIoError);
      EXPECT_EQ(s.Call(op::kGetFirst, 0), status::kIoError);
      EXPECT_EQ(s.Call(op::kStepLast, 0), status::kIoError);
      EXPECT_EQ(s.Call(op::kGetPosition, 0), status::kIoError);
      EXPECT_EQ(cache.CachedFiles(), 0u) << "the damaged copy is dropped at once";
    }
    // The next Open, of the same unchanged data file: sound indexes, and a sound cache file.
    Session t(m);
    ASSERT_EQ(t.Open(path), 0) << m.LastOpenNote(0);
    EXPECT_EQ(t.Search(op::kGetEqual, 0, key), 0);
    EXPECT_EQ(t.record, last);
    EXPECT_EQ(t.Call(op::kGetLast, 0), 0);
    EXPECT_EQ(t.record, last);
    EXPECT_EQ(cache.IndexBuilds(), c.rebuilt ? 2u : 1u);
    EXPECT_EQ(cache.IndexLoads(), c.rebuilt ? 0u : 1u);
    EXPECT_EQ(cache.store().StoredFor(path), stored);
    EXPECT_EQ(FileBytes(stored).size(), sound.size());
    // And again: served as it is now, without another build or load.
    Session u(m);
    ASSERT_EQ(u.Open(path), 0);
    EXPECT_EQ(u.Search(op::kGetEqual, 0, key), 0);
    EXPECT_EQ(cache.IndexBuilds() + cache.IndexLoads(), 2u);
  }
}

}  // namespace
}  // namespace vorlent::btrieve
