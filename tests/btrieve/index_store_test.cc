// Cache files of key indexes: used when sound, and otherwise never (a rebuild instead): stale,
// corrupt, truncated, of another version, too open, someone else's, in a folder that is not
// private; the folder's bound.
#include "platform/btrieve/index_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/btrieve/index_cache.h"
#include "platform/btrieve/record_manager.h"
#include "tests/btrieve/read_image.h"
#include "tests/btrieve/samples.h"
#include "tests/btrieve/session.h"
#include "tests/btrieve/temp_dir.h"
#include "tests/btrieve/test_files.h"

namespace vorlent::btrieve {
namespace {

// A data file as an Open reads it: identity, control hash, records, built indexes.
struct Opened {
  explicit Opened(const std::string& path) : image(FileBytes(path)) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    id = IdentityOf(st);
    EXPECT_EQ(ReadDataFile(Bytes(image.data(), image.size()), &data), 0) << data.note;
    control = IndexStore::ControlHash(Bytes(image.data(), image.size()), data.layout);
    for (size_t k = 0; k < data.layout.keys.size(); ++k)
      built.emplace_back(data, static_cast<int>(k));
  }
  std::vector<uint8_t> image;
  FileIdentity id;
  uint64_t control = 0;
  DataFile data;
  std::vector<KeyIndex> built;
};

// What a load from the store gives: the file with its layout read, and what lies in the
// cache file's mapping.
struct Loaded {
  explicit Loaded(const Opened& f) {
    EXPECT_EQ(ReadDataFileLayout(MappedFileOf(f.image), &data), 0);
  }
  static std::shared_ptr<const MappedFile> MappedFileOf(const std::vector<uint8_t>& image) {
    TempDir dir;
    WriteFileBytes(dir.File("image"), image);
    int fd = open(dir.File("image").c_str(), O_RDONLY);
    std::shared_ptr<const MappedFile> map = MappedFile::Map(fd, image.size());
    close(fd);
    return map;
  }
  bool From(const IndexStore& store, const Opened& f) {
    return store.Load(f.id, f.control, &data, &indexes, &note, &stored);
  }
  DataFile data;
  std::vector<KeyIndex> indexes;
  std::string note;
  std::shared_ptr<const MappedFile> stored;
};

bool Save(const IndexStore& store, const Opened& f, const std::string& note = "") {
  return store.Save(f.id, f.control, f.data, f.built, note);
}

bool Load(const IndexStore& store, const Opened& f) {
  Loaded loaded(f);
  return loaded.From(store, f);
}

std::vector<int32_t> Numbers(int n) {
  std::vector<int32_t> out;
  for (int i = 0; i < n; ++i) out.push_back((i * 37) % 11 - 5);  // many duplicates
  return out;
}

class IndexStoreTest : public ::testing::Test {
 protected:
  std::string cache_folder() { return cache.File("vorlent"); }
  TempDir cache;
  IndexStore store{cache.File("vorlent")};
};

TEST_F(IndexStoreTest, WhatWasSavedLoadsInTheSameOrder) {
  NumbersFile file(Numbers(300));
  Opened f(file.path);
  ASSERT_TRUE(Save(store, f, "a note"));
  struct stat st;
  ASSERT_EQ(stat(cache.File("vorlent").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(stat(store.PathFor(f.id).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  Loaded loaded(f);
  ASSERT_TRUE(loaded.From(store, f));
  EXPECT_EQ(loaded.note, "a note");
  ASSERT_EQ(loaded.indexes.size(), 2u);
  ASSERT_EQ(loaded.data.RecordCount(), f.data.RecordCount());
  EXPECT_TRUE(std::ranges::equal(loaded.data.addresses, f.data.addresses));
  EXPECT_TRUE(loaded.data.ownAddresses.empty()) << "the addresses lie in the cache file";
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_TRUE(std::ranges::equal(loaded.indexes[k].Entries(), f.built[k].Entries()));
    EXPECT_TRUE(std::ranges::equal(loaded.indexes[k].Ranks(), f.built[k].Ranks()));
    EXPECT_LT(loaded.indexes[k].MemoryBytes(), f.data.RecordCount()) << "under a byte a record";
  }
  // No temporary file is left beside it.
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(cache.File("vorlent"))) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

TEST_F(IndexStoreTest, AFileWithoutRecordsHasIndexesWithoutEntries) {
  NumbersFile file({});
  Opened f(file.path);
  ASSERT_TRUE(Save(store, f));
  Loaded loaded(f);
  ASSERT_TRUE(loaded.From(store, f));
  ASSERT_EQ(loaded.indexes.size(), 2u);
  EXPECT_EQ(loaded.indexes[0].size(), 0u);
}

// Each change to a sound cache file, or to the file it describes, means no load.
TEST_F(IndexStoreTest, AnUnsoundCacheFileIsNotUsed) {
  NumbersFile file(Numbers(300));
  Opened f(file.path);
  const std::string path = store.PathFor(f.id);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>*)> change;
  } cases[] = {
      {"a flipped byte in the last places", [](std::vector<uint8_t>* b) { b->back() ^= 0x01; }},
      {"a flipped byte in the middle",
       [](std::vector<uint8_t>* b) { (*b)[b->size() / 2] ^= 0x80; }},
      {"a flipped byte in the addresses", [](std::vector<uint8_t>* b) { (*b)[130] ^= 0x04; }},
      {"cut short", [](std::vector<uint8_t>* b) { b->resize(b->size() - 5); }},
      {"cut by 8", [](std::vector<uint8_t>* b) { b->resize(b->size() - 8); }},
      {"cut inside the head", [](std::vector<uint8_t>* b) { b->resize(40); }},
      {"empty", [](std::vector<uint8_t>* b) { b->clear(); }},
      {"one byte longer", [](std::vector<uint8_t>* b) { b->push_back(0); }},
      {"8 bytes longer", [](std::vector<uint8_t>* b) { b->resize(b->size() + 8); }},
      {"another format version", [](std::vector<uint8_t>* b) { (*b)[8] = 1; }},
      {"another magic", [](std::vector<uint8_t>* b) { (*b)[0] = 'X'; }},
      {"another data file size", [](std::vector<uint8_t>* b) { (*b)[32] ^= 1; }},
      {"another change time", [](std::vector<uint8_t>* b) { (*b)[48] ^= 1; }},
      {"another control record", [](std::vector<uint8_t>* b) { (*b)[56] ^= 1; }},
      {"another record count", [](std::vector<uint8_t>* b) { (*b)[64] ^= 1; }},
      {"another note length", [](std::vector<uint8_t>* b) { (*b)[72] ^= 8; }},
      {"another block count", [](std::vector<uint8_t>* b) { (*b)[80] ^= 1; }},
      {"another key definition", [](std::vector<uint8_t>* b) { (*b)[88] ^= 1; }},
      {"another entry count", [](std::vector<uint8_t>* b) { (*b)[96] ^= 1; }},
      {"another block checksum", [](std::vector<uint8_t>* b) { (*b)[120] ^= 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Save(store, f));
    ASSERT_TRUE(Load(store, f));
    std::vector<uint8_t> bytes = FileBytes(path);
    c.change(&bytes);
    WriteFileBytes(path, bytes);
    Loaded loaded(f);
    EXPECT_FALSE(loaded.From(store, f));
    EXPECT_TRUE(loaded.indexes.empty());
    EXPECT_EQ(loaded.data.RecordCount(), 0u);
  }
  // Modes wider than 0600, and a link in its place.
  for (mode_t mode : {0640, 0604, 0700, 0660}) {
    SCOPED_TRACE(mode);
    ASSERT_TRUE(Save(store, f));
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    EXPECT_FALSE(Load(store, f));
  }
  ASSERT_TRUE(Save(store, f));
  ASSERT_EQ(rename(path.c_str(), (path + "-real").c_str()), 0);
  ASSERT_EQ(symlink((path + "-real").c_str(), path.c_str()), 0);
  EXPECT_FALSE(Load(store, f));
}

// A checksum finds damage, not forgery: a cache file forged with sound checksums (entries
// out of order, a record number past the last record, places past the last entry) may give
// a wrong order, but every Get answers a status and reads nothing outside the files.
TEST_F(IndexStoreTest, AForgedCacheFileCannotLeadOutsideTheFiles) {
  // A real sample: long settled, so its stored indexes are used at once.
  REQUIRE_SAMPLES();
  const std::string path = SamplesDir() + "ZIPTBL.DAT";
  Opened f(path);
  ASSERT_GT(f.data.RecordCount(), 10u);
  const KeyIndex& key0 = f.built[0];
  const size_t stride = key0.order().width() + 4;
  std::vector<uint8_t> entries(key0.Entries().begin(), key0.Entries().end());
  std::swap_ranges(entries.begin(), entries.begin() + static_cast<ptrdiff_t>(stride),
                   entries.end() - static_cast<ptrdiff_t>(stride));
  const uint32_t far = 1u << 30;
  std::memcpy(&entries[2 * stride - 4], &far, 4);  // the second entry names no record
  std::vector<uint32_t> ranks(key0.Ranks().begin(), key0.Ranks().end());
  ranks[5] = far;
  std::vector<KeyIndex> forged;
  forged.push_back(*KeyIndex::Over(f.data, 0, entries, ranks, key0.Samples()));
  for (size_t k = 1; k < f.built.size(); ++k) {
    forged.push_back(*KeyIndex::Over(f.data, static_cast<int>(k), f.built[k].Entries(),
                                     f.built[k].Ranks(), f.built[k].Samples()));
  }
  ASSERT_TRUE(store.Save(f.id, f.control, f.data, forged, ""));
  IndexCache cache(32, size_t{1} << 30, IndexStore(cache_folder()));
  RecordManager m(&cache);
  Session s(m);
  ASSERT_EQ(s.Open(path), 0);
  EXPECT_EQ(cache.IndexLoads(), 1u);
  EXPECT_EQ(s.Call(op::kGetFirst, 0), 0);
  EXPECT_EQ(s.Call(op::kGetNext, 0), status::kIoError);
  // The place of record 5 is past the last entry: Get Direct still positions, and the next
  // Get Next answers that the block has no place in the key rather than read past it.
  for (uint32_t address : f.data.addresses) EXPECT_EQ(s.Direct(address, 0), 0);
  EXPECT_EQ(s.Direct(f.data.Address(5), 0), 0);
  EXPECT_EQ(s.Call(op::kGetNext, 0), status::kInvalidPositioning);
}

// A data file changed in place with its size and modification time kept has another change
// time: its old cache file does not fit it, and a build gives the new order.
TEST_F(IndexStoreTest, ADataFileChangedInPlaceIsNotServedFromItsCacheFile) {
  NumbersFile file(Numbers(300));
  struct timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.path.c_str(), times, 0), 0);
  Opened before(file.path);
  ASSERT_TRUE(Save(store, before));
  std::vector<uint8_t> image = file.image;
  int32_t largest = 1000;
  std::memcpy(&image[4 * 512 + 6 + 2 + 4], &largest, 4);  // record 0's number
  {
    std::fstream out(file.path, std::ios::binary | std::ios::in | std::ios::out);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
  }
  ASSERT_EQ(utimensat(AT_FDCWD, file.path.c_str(), times, 0), 0);
  Opened after(file.path);
  ASSERT_EQ(after.id.size, before.id.size);
  ASSERT_EQ(after.id.mtimeNs, before.id.mtimeNs);
  EXPECT_FALSE(Load(store, after));
  EXPECT_EQ(after.built[0].RecordAt(after.built[0].size() - 1), 0u);
}

TEST_F(IndexStoreTest, SomeoneElsesCacheFileIsNotUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  NumbersFile file(Numbers(50));
  Opened f(file.path);
  ASSERT_TRUE(Save(store, f));
  ASSERT_TRUE(Load(store, f));
  ASSERT_EQ(chown(store.PathFor(f.id).c_str(), 65534, 65534), 0);
  EXPECT_FALSE(Load(store, f));
}

TEST_F(IndexStoreTest, AFolderOthersMayEnterIsNotWrittenTo) {
  ASSERT_EQ(mkdir(cache.File("vorlent").c_str(), 0755), 0);
  ASSERT_EQ(chmod(cache.File("vorlent").c_str(), 0755), 0);
  NumbersFile file(Numbers(50));
  Opened f(file.path);
  EXPECT_FALSE(Save(store, f));
  EXPECT_NE(access(store.PathFor(f.id).c_str(), F_OK), 0);
}

// A cache file is read only from a folder that is still private to the user, as it was made:
// in one that others may enter or write to, or that is someone else's, or a link to one, a
// file could have been put or changed by another user.
TEST_F(IndexStoreTest, AFolderThatIsNotPrivateIsNotReadFrom) {
  NumbersFile file(Numbers(50));
  Opened f(file.path);
  const std::string folder = cache_folder();
  ASSERT_TRUE(Save(store, f));
  ASSERT_TRUE(Load(store, f));
  for (mode_t mode : {0777, 0755, 0750, 0711, 0701, 0770}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(chmod(folder.c_str(), mode), 0);
    EXPECT_FALSE(Load(store, f));
    EXPECT_EQ(store.StoredFor(file.path), "");
  }
  ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
  EXPECT_TRUE(Load(store, f));
  ASSERT_EQ(rename(folder.c_str(), (folder + "-real").c_str()), 0);
  ASSERT_EQ(symlink((folder + "-real").c_str(), folder.c_str()), 0);
  EXPECT_FALSE(Load(store, f)) << "a link in the folder's place";
  ASSERT_EQ(unlink(folder.c_str()), 0);
  ASSERT_EQ(rename((folder + "-real").c_str(), folder.c_str()), 0);
  ASSERT_TRUE(Load(store, f));
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(Load(store, f)) << "someone else's folder";
}

// Beyond its bound the folder loses the cache files used least recently; a load counts as a
// use.
TEST_F(IndexStoreTest, TheBoundEvictsTheLeastRecentlyUsedFile) {
  NumbersFile a(Numbers(200)), b(Numbers(200)), c(Numbers(200));
  Opened fa(a.path), fb(b.path), fc(c.path);
  IndexStore probe(cache.File("probe"));
  ASSERT_TRUE(Save(probe, fa));
  struct stat st;
  ASSERT_EQ(stat(probe.PathFor(fa.id).c_str(), &st), 0);
  // Room for two cache files of this size, not three.
  IndexStore bounded(cache.File("vorlent"), static_cast<uint64_t>(st.st_size) * 5 / 2);
  ASSERT_TRUE(Save(bounded, fa));
  ASSERT_TRUE(Save(bounded, fb));
  // a was saved long ago, b a little later; then a is used.
  const time_t now = time(nullptr);
  struct timespec old_a[2] = {{now - 7200, 0}, {now - 7200, 0}};
  struct timespec old_b[2] = {{now - 3600, 0}, {now - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, bounded.PathFor(fa.id).c_str(), old_a, 0), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, bounded.PathFor(fb.id).c_str(), old_b, 0), 0);
  ASSERT_TRUE(Load(bounded, fa));
  ASSERT_TRUE(Save(bounded, fc));
  EXPECT_EQ(access(bounded.PathFor(fa.id).c_str(), F_OK), 0) << "the file just used went";
  EXPECT_NE(access(bounded.PathFor(fb.id).c_str(), F_OK), 0) << "the oldest stayed";
  EXPECT_EQ(access(bounded.PathFor(fc.id).c_str(), F_OK), 0);
  // A file larger than the whole bound is not written at all.
  IndexStore tiny(cache.File("tiny"), 64);
  EXPECT_FALSE(Save(tiny, fa));
}

// Through the in-memory cache: a second process (here a second cache) over the same folder
// loads what the first built, in the same order; a damaged cache file is built again. The
// real samples have long settled, so their indexes are stored at once.
TEST_F(IndexStoreTest, AnotherProcessOpensFromTheStoredIndexes) {
  REQUIRE_SAMPLES();
  const std::string path = SamplesDir() + "ZIPTBL.DAT";
  auto walk = [&](IndexCache& cache) {
    RecordManager m(&cache);
    Session s(m);
    std::vector<uint32_t> order;
    if (s.Open(path) != 0) return order;
    for (int16_t st = s.Call(op::kGetFirst, 0); st == 0; st = s.Call(op::kGetNext, 0)) {
      order.push_back(s.Position());
    }
    return order;
  };
  IndexCache first(32, size_t{1} << 30, IndexStore(cache.File("vorlent")));
  std::vector<uint32_t> built = walk(first);
  ASSERT_EQ(built.size(), 6152u);
  EXPECT_EQ(first.IndexBuilds(), 1u);
  IndexCache second(32, size_t{1} << 30, IndexStore(cache.File("vorlent")));
  EXPECT_EQ(walk(second), built);
  EXPECT_EQ(second.IndexBuilds(), 0u);
  EXPECT_EQ(second.IndexLoads(), 1u);
  // Records and indexes lie in the two mappings: the process holds less than a byte a record
  // of its own for the file, and so does the one that built them and stored them.
  EXPECT_LT(second.CachedBytes(), built.size());
  EXPECT_LT(first.CachedBytes(), built.size());
  // Each damage to the stored file: built again, in the same order, and stored sound again.
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  const std::string stored = second.store().PathFor(IdentityOf(st));
  const std::vector<uint8_t> sound = FileBytes(stored);
  struct Case {
    const char* what;
    std::function<void()> damage;
  } cases[] = {
      {"a flipped byte in the entries",
       [&] {
         std::vector<uint8_t> b = sound;
         b[b.size() / 2] ^= 0x10;
         WriteFileBytes(stored, b);
       }},
      {"cut short",
       [&] { WriteFileBytes(stored, std::vector<uint8_t>(sound.begin(), sound.end() - 100)); }},
      {"another format version",
       [&] {
         std::vector<uint8_t> b = sound;
         b[8] ^= 0x07;
         WriteFileBytes(stored, b);
       }},
      {"readable by others", [&] { ASSERT_EQ(chmod(stored.c_str(), 0644), 0); }},
      {"another data file's",
       [&] {
         std::vector<uint8_t> b = sound;
         b[24] ^= 0x01;  // the inode
         WriteFileBytes(stored, b);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(stored, sound);
    ASSERT_EQ(chmod(stored.c_str(), 0600), 0);
    c.damage();
    IndexCache again(32, size_t{1} << 30, IndexStore(cache.File("vorlent")));
    EXPECT_EQ(walk(again), built);
    EXPECT_EQ(again.IndexBuilds(), 1u);
    EXPECT_EQ(again.IndexLoads(), 0u);
    IndexCache after(32, size_t{1} << 30, IndexStore(cache.File("vorlent")));
    EXPECT_EQ(walk(after), built);
    EXPECT_EQ(after.IndexLoads(), 1u) << "the rebuild was stored";
  }
}

TEST(IndexStoreFolder, FollowsTheEnvironment) {
  struct Case {
    const char* setting;
    const char* xdg;
    const char* home;
    const char* folder;
  } cases[] = {
      {nullptr, "/x/cache", "/home/u", "/x/cache/vorlent"},
      {nullptr, nullptr, "/home/u", "/home/u/.cache/vorlent"},
      {nullptr, "relative", "/home/u", "/home/u/.cache/vorlent"},
      {"off", "/x/cache", "/home/u", ""},
      {"on", "/x/cache", "/home/u", "/x/cache/vorlent"},
      {nullptr, nullptr, nullptr, ""},
  };
  std::string saved[3];
  const char* names[3] = {"VORLENT_INDEX_CACHE", "XDG_CACHE_HOME", "HOME"};
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = std::getenv(names[i]);
    had[i] = v != nullptr;
    if (v) saved[i] = v;
  }
  auto set = [](const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  };
  for (const Case& c : cases) {
    set("VORLENT_INDEX_CACHE", c.setting);
    set("XDG_CACHE_HOME", c.xdg);
    set("HOME", c.home);
    EXPECT_EQ(IndexStore::DefaultFolder(), c.folder);
  }
  for (int i = 0; i < 3; ++i) set(names[i], had[i] ? saved[i].c_str() : nullptr);
}

}  // namespace
}  // namespace vorlent::btrieve
