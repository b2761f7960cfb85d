// The record manager's operations on a small file: searches, moves, positions, statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/btrieve/bytes.h"
#include "platform/btrieve/index_cache.h"
#include "platform/btrieve/open_file_table.h"
#include "tests/btrieve/session.h"
#include "tests/btrieve/test_files.h"

namespace vorlent::btrieve {
namespace {

// Key 0 holds 10, 20, 20, 30 (ids 0..3; the two 20s in insertion order).
class Operations : public ::testing::Test {
 protected:
  Operations() : file_({20, 10, 30, 20}), s_(m_) {}
  void SetUp() override { ASSERT_EQ(s_.Open(file_.path), 0) << m_.LastOpenNote(0); }

  NumbersFile file_;
  RecordManager m_;
  Session s_;
};

TEST_F(Operations, SearchesByKeyValue) {
  struct Case {
    int operation;
    int32_t value;
    int16_t status;
    uint32_t id;  // record found
  } cases[] = {
      {op::kGetEqual, 20, 0, 0},           {op::kGetEqual, 15, status::kKeyNotFound, 0},
      {op::kGetGreaterOrEqual, 5, 0, 1},   {op::kGetGreaterOrEqual, 15, 0, 0},
      {op::kGetGreaterOrEqual, 20, 0, 0},  {op::kGetGreaterOrEqual, 30, 0, 2},
      {op::kGetGreaterOrEqual, 31, 9, 0},  {op::kGetGreater, 20, 0, 2},
      {op::kGetGreater, 30, 9, 0},         {op::kGetGreater, -5, 0, 1},
      {op::kGetLessThan, 20, 0, 1},        {op::kGetLessThan, 10, 9, 0},
      {op::kGetLessThanOrEqual, 20, 0, 3}, {op::kGetLessThanOrEqual, 25, 0, 3},
      {op::kGetLessThanOrEqual, 9, 9, 0},  {op::kGetLessThan, 1000, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.operation) + " " + std::to_string(c.value));
    ASSERT_EQ(s_.Search(c.operation, 0, NumbersFile::Key(c.value)), c.status);
    if (c.status != 0) continue;
    EXPECT_EQ(NumbersFile::Id(s_.record), c.id);
    // The key buffer comes back with the key of the record found.
    EXPECT_EQ(s_.KeyBuffer(4), s_.record.substr(4, 4));
  }
}

TEST_F(Operations, MovesStopAtEitherEndAndStayThere) {
  ASSERT_EQ(s_.Call(op::kGetLast, 0), 0);
  EXPECT_EQ(NumbersFile::Id(s_.record), 2u);
  EXPECT_EQ(s_.Call(op::kGetNext, 0), status::kEndOfFile);
  ASSERT_EQ(s_.Call(op::kGetPrevious, 0), 0);
  EXPECT_EQ(NumbersFile::Id(s_.record), 3u);  // the later of the two 20s
  ASSERT_EQ(s_.Call(op::kGetFirst, 0), 0);
  EXPECT_EQ(s_.Call(op::kGetPrevious, 0), status::kEndOfFile);
  ASSERT_EQ(s_.Call(op::kGetNext, 0), 0);
  EXPECT_EQ(NumbersFile::Id(s_.record), 0u);
}

TEST_F(Operations, ShortDataBufferCutsTheRecordAndStillMoves) {
  ASSERT_EQ(s_.Call(op::kGetFirst, 0, 6), status::kDataBufferShort);
  EXPECT_EQ(s_.data_length, 6);
  EXPECT_EQ(s_.record, NumbersFile::Record(1, 10).substr(0, 6));
  EXPECT_EQ(s_.data[6], 0) << "wrote past the length given";
  ASSERT_EQ(s_.Call(op::kGetNext, 0), 0);
  EXPECT_EQ(s_.record, NumbersFile::Record(0, 20));
  EXPECT_EQ(s_.Call(op::kGetNext, 0, 0), status::kDataBufferShort);
  EXPECT_EQ(s_.data_length, 0);
}

TEST_F(Operations, PositionThenDirectMakesTheRecordCurrent) {
  ASSERT_EQ(s_.Search(op::kGetEqual, 1, std::string("n3\0\0\0\0\0\0", 8)), 0);
  uint32_t position = s_.Position();
  EXPECT_EQ(s_.data_length, 4);
  ASSERT_EQ(s_.Call(op::kGetFirst, 0), 0);
  ASSERT_EQ(s_.Direct(position, 0), 0);
  EXPECT_EQ(NumbersFile::Id(s_.record), 3u);
  EXPECT_EQ(s_.KeyBuffer(4), NumbersFile::Key(20));
  ASSERT_EQ(s_.Call(op::kGetPrevious, 0), 0);
  EXPECT_EQ(NumbersFile::Id(s_.record), 0u);
  ASSERT_EQ(s_.Direct(position, 0), 0);
  ASSERT_EQ(s_.Call(op::kGetNext, 0), 0);
  EXPECT_EQ(NumbersFile::Id(s_.record), 2u);
  // Addresses are logical page * page size + slot offset; the first record is on page 1.
  ASSERT_EQ(s_.Call(op::kGetFirst, 1), 0);
  EXPECT_EQ(s_.Position(), 512u + 6u);
}

TEST_F(Operations, DirectRefusesWhatIsNotARecord) {
  ASSERT_EQ(s_.Call(op::kGetFirst, 0), 0);
  uint32_t first = 512 + 6;
  // Inside a slot, a page header, the unused slot after the last record, no page at all.
  for (uint32_t address :
       {0u, first + 1, first + 22, 512u, first + 4 * 26, 0xFFFFFFFFu, 1024u + 6}) {
    EXPECT_EQ(s_.Direct(address, 0), status::kInvalidRecordAddress) << address;
  }
  EXPECT_EQ(s_.Direct(first + 2 * 26, 0), 0);  // the third slot (26-byte slots here)
  EXPECT_EQ(s_.Call(op::kGetDirect, 0, 3), status::kDataBufferShort);
  // Key -2 asks for a chunk of the record, which is not offered: the whole record must not
  // come back as if it were the chunk.
  std::memset(s_.data + 4, 0xEE, 16);
  EXPECT_EQ(s_.Direct(first, -2), status::kInvalidOperation);
  EXPECT_EQ(s_.data[4], 0xEE);
}

TEST_F(Operations, KeyNumbersAndPositioningAreChecked) {
  EXPECT_EQ(s_.Call(op::kGetNext, 0), status::kInvalidPositioning);  // nothing current yet
  EXPECT_EQ(s_.Call(op::kGetFirst, 2), status::kInvalidKeyNumber);
  EXPECT_EQ(s_.Call(op::kGetFirst, -1), status::kInvalidKeyNumber);
  EXPECT_EQ(s_.Call(op::kGetPosition, 0), status::kInvalidPositioning);
  ASSERT_EQ(s_.Call(op::kGetFirst, 0), 0);
  EXPECT_EQ(s_.Call(op::kGetNext, 1), status::kDifferentKeyNumber);
  EXPECT_EQ(s_.Call(op::kGetNext, 0), 0);
}

TEST_F(Operations, NothingIsEverWritten) {
  for (int code : {2, 3, 4, 14, 16, 29, 30, 31, 32, 102, 203}) {
    EXPECT_EQ(s_.Call(code, 0), status::kAccessDenied) << code;
  }
  for (int code : {-1, 17, 99, 500, 40})
    EXPECT_EQ(s_.Call(code, 0), status::kInvalidOperation) << code;
  std::ifstream in(file_.path, std::ios::binary);
  std::vector<uint8_t> now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(now, file_.image);
}

TEST_F(Operations, LockBiasesAndKeyOnlyGets) {
  ASSERT_EQ(s_.Call(op::kGetFirst + 100, 0), 0);
  EXPECT_EQ(NumbersFile::Id(s_.record), 1u);
  std::memset(s_.data, 0xEE, 16);
  ASSERT_EQ(s_.Search(op::kGetGreater + op::kGetKeyBias, 0, NumbersFile::Key(10)), 0);
  EXPECT_EQ(s_.KeyBuffer(4), NumbersFile::Key(20));
  EXPECT_EQ(s_.data[0], 0xEE) << "a key-only get returned data";
  ASSERT_EQ(s_.Call(op::kGetNext, 0), 0);
  EXPECT_EQ(NumbersFile::Id(s_.record), 3u);
}

TEST_F(Operations, StatDescribesTheFile) {
  ASSERT_EQ(s_.Call(op::kStat, 0), 0);
  ASSERT_EQ(s_.data_length, 16 + 2 * 16);
  const uint8_t* d = s_.data;
  EXPECT_EQ(Le16(d + 0), 16);   // record length
  EXPECT_EQ(Le16(d + 2), 512);  // page size
  EXPECT_EQ(d[4], 2);           // keys
  EXPECT_EQ(Le32(d + 6), 4u);   // records
  EXPECT_EQ(Le16(d + 16), 5);   // key 0 at position 5 (offset 4)
  EXPECT_EQ(Le16(d + 18), 4);
  EXPECT_EQ(Le16(d + 20) & key_flag::kDuplicates, key_flag::kDuplicates);
  EXPECT_EQ(Le32(d + 22), 3u);  // distinct values
  EXPECT_EQ(d[26], static_cast<uint8_t>(KeyType::kInteger));
  EXPECT_EQ(d[32 + 10], static_cast<uint8_t>(KeyType::kZstring));
  EXPECT_EQ(s_.Call(op::kStat, 0, 20), status::kDataBufferShort);
  EXPECT_EQ(s_.data_length, 20);
  // The key buffer gets the name of an extension file: none, so an empty name.
  ASSERT_EQ(s_.Search(op::kStat, 0, "leftover"), 0);
  EXPECT_EQ(s_.KeyBuffer(3), std::string("\0ef", 3));
}

TEST_F(Operations, BlocksThatNameNoOpenFile) {
  Session other_client(m_, 7);
  std::memcpy(other_client.pos, s_.pos, kPositionBlockBytes);
  EXPECT_EQ(other_client.Call(op::kGetFirst, 0), status::kFileNotOpen);
  EXPECT_EQ(other_client.Close(), status::kFileNotOpen);
  RecordManager other_manager;
  Session stranger(other_manager);
  std::memcpy(stranger.pos, s_.pos, kPositionBlockBytes);
  EXPECT_EQ(stranger.Call(op::kGetFirst, 0), status::kFileNotOpen);

  uint8_t copy[kPositionBlockBytes];
  std::memcpy(copy, s_.pos, sizeof copy);
  EXPECT_EQ(s_.Close(), 0);
  EXPECT_EQ(s_.Call(op::kGetFirst, 0), status::kFileNotOpen);
  EXPECT_EQ(s_.Close(), status::kFileNotOpen);
  std::memcpy(s_.pos, copy, sizeof copy);  // a block kept from before the Close
  EXPECT_EQ(s_.Call(op::kGetFirst, 0), status::kFileNotOpen);
  // A later Open does not bring the old block back to life.
  Session again(m_);
  ASSERT_EQ(again.Open(file_.path), 0);
  EXPECT_EQ(s_.Call(op::kGetFirst, 0), status::kFileNotOpen);
  for (uint8_t fill : {0x00, 0xFF, 0x56}) {
    std::memset(s_.pos, fill, kPositionBlockBytes);
    EXPECT_EQ(s_.Call(op::kGetFirst, 0), status::kFileNotOpen);
  }
}

TEST_F(Operations, ClosingAClientClosesItsFilesOnly) {
  Session a(m_, 1), b(m_, 2);
  ASSERT_EQ(a.Open(file_.path), 0);
  ASSERT_EQ(b.Open(file_.path), 0);
  EXPECT_EQ(m_.OpenFileCount(), 3);
  m_.CloseClient(1);
  EXPECT_EQ(a.Call(op::kGetFirst, 0), status::kFileNotOpen);
  EXPECT_EQ(b.Call(op::kGetFirst, 0), 0);
  EXPECT_EQ(s_.Call(op::kGetFirst, 0), 0);
  EXPECT_EQ(m_.OpenFileCount(), 2);
}

// The table holds a fixed number of open files: one more answers 86, a Close makes room again,
// and blocks early and late in the table each still name their own open.
TEST_F(Operations, TheOpenFileTableRefusesOneOpenTooMany) {
  const size_t room = OpenFileTable::kMaxOpenFiles - 1;  // the fixture holds one
  std::vector<std::array<uint8_t, kPositionBlockBytes>> blocks(room + 1);
  uint8_t key[255] = {}, data[NumbersFile::kRecordLength];
  std::memcpy(key, file_.path.data(), std::min(file_.path.size(), sizeof key - 1));
  auto call = [&](int operation, size_t block) {
    uint16_t length = sizeof data;
    return m_.Execute(operation, blocks[block].data(), data, &length, key, 255, 0, 0);
  };
  for (size_t i = 0; i < room; ++i) ASSERT_EQ(call(op::kOpen, i), 0) << i;
  EXPECT_EQ(call(op::kOpen, room), status::kFileTableFull);
  EXPECT_EQ(call(op::kGetFirst, room), status::kFileNotOpen);
  const size_t middle = room / 2;
  ASSERT_EQ(call(op::kClose, middle), 0);
  EXPECT_EQ(call(op::kOpen, room), 0);
  EXPECT_EQ(call(op::kGetFirst, middle), status::kFileNotOpen);
  for (size_t i : {size_t{0}, middle + 1, room - 1, room}) {
    SCOPED_TRACE(i);
    ASSERT_EQ(call(op::kGetFirst, i), 0);
    EXPECT_EQ(call(op::kGetNext, i), 0);  // the second in key order: record 0
    EXPECT_EQ(NumbersFile::Id(std::string(reinterpret_cast<char*>(data), sizeof data)), 0u);
  }
  EXPECT_EQ(m_.OpenFileCount(), static_cast<int>(OpenFileTable::kMaxOpenFiles));
  m_.CloseClient(0);
  EXPECT_EQ(m_.OpenFileCount(), 0);
  EXPECT_EQ(call(op::kGetFirst, room), status::kFileNotOpen);
}

TEST(Open, FilesThatCannotBeOpened) {
  TempDir dir;
  std::ofstream(dir.File("JUNK.DAT")) << "this is no Btrieve file, just some text to fill a page";
  std::ofstream(dir.File("EMPTY.DAT"));
  // A sparse file larger than 24-bit page numbers of 4096 bytes can address: refused from its
  // size, before anything is read into memory.
  std::ofstream(dir.File("HUGE.DAT"));
  std::filesystem::resize_file(dir.File("HUGE.DAT"), (uint64_t{1} << 36) + 8192);
  RecordManager m;
  struct Case {
    std::string path;
    int16_t status;
  } cases[] = {
      {dir.File("MISSING.DAT"), status::kFileNotFound},
      {dir.File("MISSING/X.DAT"), status::kFileNotFound},
      {"", status::kInvalidFileName},
      {dir.path(), status::kNotABtrieveFile},
      {dir.File("JUNK.DAT"), status::kNotABtrieveFile},
      {dir.File("EMPTY.DAT"), status::kNotABtrieveFile},
      {dir.File("HUGE.DAT"), status::kNotABtrieveFile},
  };
  for (const Case& c : cases) {
    Session s(m);
    EXPECT_EQ(s.Open(c.path), c.status) << c.path;
    EXPECT_EQ(s.Call(op::kGetFirst, 0), status::kFileNotOpen);
  }
  // A path that fills the key buffer without ending is no path.
  Session s(m);
  uint8_t key[255];
  std::memset(key, 'a', sizeof key);
  uint16_t length = 0;
  EXPECT_EQ(m.Execute(op::kOpen, s.pos, s.data, &length, key, 255, 0, 0), status::kInvalidFileName);
  EXPECT_EQ(m.OpenFileCount(), 0);
}

// A file whose control record states another record count opens, and says so.
TEST(Open, ARecordCountThatDiffersIsReported) {
  NumbersFile file({1, 2, 3});
  std::vector<uint8_t> image = file.image;
  for (size_t page : {0u, 512u}) PutWordSwapped32(&image[page + 0x1A], 5);
  std::string error;
  ASSERT_TRUE(SaveFileAtomically(file.path, image, &error));
  RecordManager m;
  Session s(m);
  ASSERT_EQ(s.Open(file.path), 0);
  EXPECT_EQ(m.LastOpenNote(0), "read 3 records, but the control record says 5");
  ASSERT_EQ(s.Call(op::kStat, 0), 0);
  EXPECT_EQ(Le32(s.data + 6), 3u);
}

// Each key's count of values, as the file states it, is checked against the records read.
TEST(Open, AKeyWhoseValuesDifferFromTheFilesCountIsReported) {
  NumbersFile file({1, 2, 2});
  std::vector<uint8_t> image = file.image;
  // key 1's segment: the second entry from 0x110, its count at +4
  for (size_t page : {0u, 512u}) PutWordSwapped32(&image[page + 0x110 + 30 + 4], 7);
  std::string error;
  ASSERT_TRUE(SaveFileAtomically(file.path, image, &error));
  RecordManager m;
  Session s(m);
  ASSERT_EQ(s.Open(file.path), 0);
  EXPECT_EQ(m.LastOpenNote(0), "key 1 holds 3 values, but the file says 7");
}

TEST(Open, AChangedFileIsReadAgainAndTheCacheIsBounded) {
  IndexCache cache(2);
  RecordManager m(&cache);
  NumbersFile file({1});
  Session s(m);
  ASSERT_EQ(s.Open(file.path), 0);
  ASSERT_EQ(s.Open(file.path), 0);
  EXPECT_EQ(cache.CachedFiles(), 1u);
  // Rewritten under the same name: another inode, so it is read again.
  RecordList two;
  two.Add(NumbersFile::Record(0, 5));
  two.Add(NumbersFile::Record(1, 6));
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(WriteDataFile(file.layout, two, &image, &error));
  ASSERT_TRUE(SaveFileAtomically(file.path, image, &error));
  Session t(m);
  ASSERT_EQ(t.Open(file.path), 0);
  ASSERT_EQ(t.Call(op::kGetLast, 0), 0);
  EXPECT_EQ(NumbersFile::Id(t.record), 1u);
  ASSERT_EQ(s.Call(op::kGetLast, 0), 0);  // the block opened before still reads the old copy
  EXPECT_EQ(NumbersFile::Id(s.record), 0u);
  NumbersFile third({7});
  ASSERT_EQ(Session(m).Open(third.path), 0);
  EXPECT_EQ(cache.CachedFiles(), 2u);
}

// A file changed in place (same inode) is read again, and its older copy leaves the cache
// instead of pushing other files out.
TEST(Open, AFileChangedInPlaceKeepsOneCopyInTheCache) {
  IndexCache cache(3);
  RecordManager m(&cache);
  NumbersFile other({9});
  ASSERT_EQ(Session(m).Open(other.path), 0);
  NumbersFile file({1});
  Session first(m);
  ASSERT_EQ(first.Open(file.path), 0);
  // Each copy one more page long, so that its size tells it apart whatever the clock's grain.
  for (int32_t records : {20, 40, 60}) {
    RecordList list;
    for (int32_t i = 0; i < records; ++i) list.Add(NumbersFile::Record(i, i));
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(WriteDataFile(file.layout, list, &image, &error)) << error;
    std::ofstream(file.path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    Session s(m);
    ASSERT_EQ(s.Open(file.path), 0);
    ASSERT_EQ(s.Call(op::kStat, 0), 0);
    EXPECT_EQ(Le32(s.data + 6), static_cast<uint32_t>(records));
    EXPECT_EQ(cache.CachedFiles(), 2u) << records;
  }
  // The other file is still cached: opening it builds nothing.
  size_t builds = cache.IndexBuilds();
  ASSERT_EQ(Session(m).Open(other.path), 0);
  EXPECT_EQ(cache.IndexBuilds(), builds);
  // The block opened first still reads the copy it opened.
  ASSERT_EQ(first.Call(op::kStat, 0), 0);
  EXPECT_EQ(Le32(first.data + 6), 1u);
}

// The bound in bytes counts the files' mappings too. Over it, a file held open stays cached
// (dropping it would free nothing); once closed it goes, even the last one.
TEST(Open, MappedBytesCountAgainstTheBoundAndClosedFilesLeaveWhenOverIt) {
  NumbersFile a({1, 2, 3}), b({4, 5, 6});
  IndexCache probe;
  RecordManager probing(&probe);
  ASSERT_EQ(Session(probing).Open(a.path), 0);
  EXPECT_EQ(probe.CachedMappedBytes(), a.image.size());
  const size_t one = probe.CachedBytes() + probe.CachedMappedBytes();

  IndexCache cache(32, one + one / 2);
  RecordManager m(&cache);
  Session sa(m), sb(m);
  ASSERT_EQ(sa.Open(a.path), 0);
  ASSERT_EQ(sb.Open(b.path), 0);
  EXPECT_EQ(cache.CachedFiles(), 2u);  // both held
  ASSERT_EQ(sa.Close(), 0);
  EXPECT_EQ(cache.CachedFiles(), 1u);
  EXPECT_EQ(cache.CachedMappedBytes(), b.image.size());
  ASSERT_EQ(sb.Close(), 0);
  EXPECT_EQ(cache.CachedFiles(), 1u);  // within the bound on its own: kept
  size_t builds = cache.IndexBuilds();
  ASSERT_EQ(Session(m).Open(b.path), 0);
  EXPECT_EQ(cache.IndexBuilds(), builds);

  // A file larger than the whole bound is cached only while it is open.
  IndexCache small(32, one / 2);
  RecordManager n(&small);
  Session sc(n), sd(n, 7);
  ASSERT_EQ(sc.Open(a.path), 0);
  ASSERT_EQ(sd.Open(b.path), 0);
  EXPECT_EQ(small.CachedFiles(), 2u);
  ASSERT_EQ(sc.Close(), 0);
  EXPECT_EQ(small.CachedFiles(), 1u);
  n.CloseClient(7);  // a departed client's files are let go of as well
  EXPECT_EQ(small.CachedFiles(), 0u);
  EXPECT_EQ(small.CachedMappedBytes(), 0u);
}

// A change in the same clock tick as the one before keeps a file's size and time. A copy read
// that close to a change is checked against the file's bytes when opened again, so such a
// change is still seen; a file whose time lies well before its reading is trusted on its time.
TEST(Open, AChangeThatKeepsSizeAndTimeIsSeenIfTheCopyWasReadCloseToTheLast) {
  IndexCache cache;
  RecordManager m(&cache);
  NumbersFile file({1, 2});
  auto set_time = [&](time_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.path.c_str(), times, 0), 0);
  };
  auto last_id = [&]() {
    Session s(m);
    if (s.Open(file.path) != 0 || s.Call(op::kGetLast, 0) != 0) return UINT32_MAX;
    return NumbersFile::Id(s.record);
  };
  const time_t now = time(nullptr);

  set_time(now - 3600);
  EXPECT_EQ(last_id(), 1u);
  EXPECT_EQ(last_id(), 1u);
  EXPECT_EQ(cache.IndexBuilds(), 1u) << "a settled file is read once";

  // The file's time stays in the tick it was read in (a time still to come, here).
  set_time(now + 3600);
  EXPECT_EQ(last_id(), 1u);
  EXPECT_EQ(cache.IndexBuilds(), 2u);
  std::vector<uint8_t> image = file.image;
  int32_t larger = 5;
  // Record 0's number, in place: logical page 1 lies in physical page 4, after the table pair.
  std::memcpy(&image[4 * 512 + 6 + 2 + 4], &larger, 4);
  std::ofstream(file.path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
  set_time(now + 3600);
  EXPECT_EQ(last_id(), 0u) << "the change was not seen";
  EXPECT_EQ(cache.IndexBuilds(), 3u);
  EXPECT_EQ(last_id(), 0u);
  EXPECT_EQ(cache.IndexBuilds(), 3u) << "unchanged bytes need no new index";
  EXPECT_EQ(cache.CachedFiles(), 1u);
}

// Bytes rewritten in place with the modification time put back (dd conv=notrunc, then touch
// -r): the change time still moves, so the cached copy is not served.
TEST(Open, AFileRewrittenInPlaceWithItsTimePutBackIsReadAgain) {
  IndexCache cache;
  RecordManager m(&cache);
  NumbersFile file({1, 2});
  const time_t old = time(nullptr) - 3600;
  struct timespec times[2] = {{old, 0}, {old, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.path.c_str(), times, 0), 0);
  auto last_id = [&]() {
    Session s(m);
    if (s.Open(file.path) != 0 || s.Call(op::kGetLast, 0) != 0) return UINT32_MAX;
    return NumbersFile::Id(s.record);
  };
  EXPECT_EQ(last_id(), 1u);
  std::vector<uint8_t> image = file.image;
  int32_t larger = 5;
  std::memcpy(&image[4 * 512 + 6 + 2 + 4], &larger, 4);  // record 0's number, as above
  {
    std::fstream out(file.path, std::ios::binary | std::ios::in | std::ios::out);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
  }
  ASSERT_EQ(utimensat(AT_FDCWD, file.path.c_str(), times, 0), 0);
  EXPECT_EQ(last_id(), 0u) << "the stale copy was served";
}

// A file cut short while a block has it open: the records still in the file read, as they
// are, the first Get that needs a page the cut took answers status 2 and so does every Get
// after it (the file can no longer be trusted), and the next Open sees the cut file and
// answers with a status; never a signal.
TEST(Open, AFileTruncatedWhileOpenGivesAStatusNotASignal) {
  IndexCache cache;
  RecordManager m(&cache);
  std::vector<int32_t> numbers;
  for (int32_t i = 0; i < 300; ++i) numbers.push_back(i);
  NumbersFile file(numbers);
  Session s(m);
  ASSERT_EQ(s.Open(file.path), 0);
  // At a page of the mapping: the bytes after it fault, rather than read as zeros.
  const off_t cut = sysconf(_SC_PAGESIZE);
  ASSERT_GT(file.image.size(), 2u * static_cast<size_t>(cut));
  ASSERT_EQ(truncate(file.path.c_str(), cut), 0);
  size_t read = 0, wrong = 0;
  int16_t st = s.Call(op::kGetFirst, 0);
  for (; st == 0; st = s.Call(op::kGetNext, 0)) {
    wrong += s.record != NumbersFile::Record(static_cast<uint32_t>(read), int32_t(read));
    ++read;
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(st, status::kIoError);
  EXPECT_GT(read, 0u);
  EXPECT_LT(read, numbers.size());
  EXPECT_EQ(s.Call(op::kGetFirst, 0), status::kIoError);
  EXPECT_EQ(s.Call(op::kStepFirst, 0), status::kIoError);
  Session t(m);
  EXPECT_NE(t.Open(file.path), 0);
  EXPECT_FALSE(m.LastOpenNote(0).empty());
}

// A file large enough that its keys are built on threads of their own and a key's entries
// sorted in parts and merged: the order is the one a single sort gives, ties (equal numbers)
// in insertion order.
TEST(Concurrency, ALargeFileIsIndexedInParallelInTheRightOrder) {
  const int32_t n = 150000;
  std::vector<int32_t> numbers;
  for (int32_t i = 0; i < n; ++i) numbers.push_back(static_cast<int32_t>((i * 7919) % 2001) - 1000);
  NumbersFile file(numbers, 4096);
  IndexCache cache;
  RecordManager m(&cache);
  Session s(m);
  ASSERT_EQ(s.Open(file.path), 0) << m.LastOpenNote(0);
  std::vector<uint32_t> by_number(n), by_name(n);
  for (int32_t i = 0; i < n; ++i) by_number[i] = by_name[i] = static_cast<uint32_t>(i);
  std::stable_sort(by_number.begin(), by_number.end(),
                   [&](uint32_t a, uint32_t b) { return numbers[a] < numbers[b]; });
  auto name = [](uint32_t id) { return ("n" + std::to_string(id)).substr(0, 7); };
  std::sort(by_name.begin(), by_name.end(),
            [&](uint32_t a, uint32_t b) { return name(a) < name(b); });
  for (int key : {0, 1}) {
    SCOPED_TRACE(key);
    const std::vector<uint32_t>& expected = key == 0 ? by_number : by_name;
    size_t at = 0, wrong = 0;
    for (int16_t st = s.Call(op::kGetFirst, key); st == 0; st = s.Call(op::kGetNext, key)) {
      wrong += at >= expected.size() || NumbersFile::Id(s.record) != expected[at];
      ++at;
    }
    EXPECT_EQ(at, expected.size());
    EXPECT_EQ(wrong, 0u);
  }
}

// Many clients at once on one manager and one cache, each walking the file its own way.
TEST(Concurrency, ClientsOnSeveralThreads) {
  std::vector<int32_t> numbers;
  for (int i = 0; i < 2000; ++i) numbers.push_back((i * 7919) % 1000);
  NumbersFile file(numbers);
  IndexCache cache;
  RecordManager m(&cache);
  std::vector<std::thread> threads;
  std::vector<int> walked(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        Session s(m, static_cast<uint32_t>(t + 1));
        if (s.Open(file.path) != 0) return;
        int key = t % 2;
        int n = 0;
        for (int16_t st = s.Call(op::kGetFirst, key); st == 0; st = s.Call(op::kGetNext, key)) ++n;
        walked[t] = n;
        if (t % 3 == 0) {
          m.CloseClient(static_cast<uint32_t>(t + 1));
        } else {
          s.Close();
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int n : walked) EXPECT_EQ(n, 2000);
  EXPECT_EQ(m.OpenFileCount(), 0);
  EXPECT_EQ(cache.CachedFiles(), 1u);
}

// A client's file closed from another thread while the client reads it, the file held by
// nothing else (so the Close frees it): each request reads the file whole or answers 3, every
// request begun after the Close answers 3, and the block stays dead when its slot goes to
// another client's Open.
TEST(Concurrency, AFileClosedFromAnotherThreadWhileItIsRead) {
  std::vector<int32_t> numbers;
  for (int32_t i = 0; i < 300; ++i) numbers.push_back(i);  // key 0 order: record i at place i
  NumbersFile file(numbers);
  IndexCache cache;
  RecordManager m(&cache);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    Session reader(m, 1);
    ASSERT_EQ(reader.Open(file.path), 0);
    cache.Clear();
    std::atomic<int> gets{0};
    std::atomic<bool> closed{false};
    std::thread closer([&] {
      while (gets.load() < 20 + round * 10) std::this_thread::yield();
      m.CloseClient(1);
      closed = true;
    });
    int wrong = 0, late = 0;
    uint32_t expected = 0;
    int16_t st = reader.Call(op::kGetFirst, 0);
    while (st != status::kFileNotOpen) {
      if (st == status::kEndOfFile) {
        expected = 0;
        st = reader.Call(op::kGetFirst, 0);
        continue;
      }
      wrong += st != 0 || reader.record != NumbersFile::Record(expected, int32_t(expected));
      ++expected;
      ++gets;
      bool was_closed = closed.load();
      st = reader.Call(op::kGetNext, 0);
      late += was_closed && st != status::kFileNotOpen;
    }
    closer.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(late, 0);
    Session other(m, 2);
    ASSERT_EQ(other.Open(file.path), 0);
    EXPECT_EQ(reader.Call(op::kGetNext, 0), status::kFileNotOpen);
    EXPECT_EQ(reader.Call(op::kGetFirst, 0), status::kFileNotOpen);
    EXPECT_EQ(other.Call(op::kGetFirst, 0), 0);
    m.CloseClient(2);
  }
  EXPECT_EQ(m.OpenFileCount(), 0);
}

}  // namespace
}  // namespace vorlent::btrieve
