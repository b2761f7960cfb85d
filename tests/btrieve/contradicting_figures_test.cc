// Copies of real files with one figure changed so that it contradicts the others: the file is
// refused with status 2 and a note, never read with wrong records. Each copy is made in a
// temporary folder from the shared samples and opened through the record manager. A record
// count that is not certain opens, with a note.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "platform/btrieve/bytes.h"
#include "platform/btrieve/index_cache.h"
#include "platform/btrieve/page_map.h"
#include "platform/btrieve/status.h"
#include "tests/btrieve/read_image.h"
#include "tests/btrieve/samples.h"
#include "tests/btrieve/session.h"
#include "tests/btrieve/temp_dir.h"

namespace vorlent::btrieve {
namespace {

std::vector<uint8_t> Sample(const std::string& name) {
  return FileBytes(SamplesDir() + name);
}

// WGSMENU2.DAT (6.0, 4096-byte pages, slots of 454 bytes: usage count, 448 fixed bytes, the
// variable-part pointer): the file offsets of the pointers of live records that have a
// variable part, on every data page.
std::vector<size_t> VariablePointers(const std::vector<uint8_t>& image) {
  constexpr size_t kPage = 4096, kSlot = 454, kPointer = 2 + 448;
  std::vector<size_t> out;
  for (size_t page = 2 * kPage; page + kPage <= image.size(); page += kPage) {
    if (image[page + 1] != kPageData) continue;
    for (size_t at = page + 6; at + kSlot <= page + kPage; at += kSlot) {
      if (Le16(&image[at]) == 0 || Le32(&image[at + kPointer]) == 0xFFFFFFFF) continue;
      out.push_back(at + kPointer);
    }
  }
  return out;
}

// The old-format data pages of `image` (byte 5's data bit set), by page number.
std::vector<size_t> OldDataPages(const std::vector<uint8_t>& image, size_t page_size) {
  std::vector<size_t> out;
  for (size_t page = 1; (page + 1) * page_size <= image.size(); ++page) {
    if (image[page * page_size + 5] & 0x80) out.push_back(page);
  }
  return out;
}

// Copies the second data page of an old file over its first: the copy names the page it came
// from, and its records would be read twice and the first page's not at all.
void CopyDataPageOverAnother(std::vector<uint8_t>* f, size_t page_size) {
  std::vector<size_t> pages = OldDataPages(*f, page_size);
  ASSERT_GE(pages.size(), 2u);
  std::copy_n(f->begin() + static_cast<long>(pages[1] * page_size), page_size,
              f->begin() + static_cast<long>(pages[0] * page_size));
}

// The record count of an old file's control record (word-swapped at 0x1A).
void StateOldRecordCount(std::vector<uint8_t>* f, uint32_t count) {
  PutWordSwapped32(&(*f)[0x1A], count);
}

TEST(ContradictingFigures, AreRefusedWithANote) {
  REQUIRE_SAMPLES();
  struct Case {
    const char* file;
    const char* what;
    std::function<void(std::vector<uint8_t>*)> change;
  } cases[] = {
      // The current control record is on page 1 (4096 bytes); the record length at 0x16.
      {"GALTELA.DAT", "record length 950 made 512, physical length kept",
       [](std::vector<uint8_t>* f) { PutLe16(&(*f)[4096 + 0x16], 512); }},
      {"GALTELA.DAT", "record length 950 made 960, physical length kept",
       [](std::vector<uint8_t>* f) { PutLe16(&(*f)[4096 + 0x16], 960); }},
      // One control record on page 0; the physical record length at 0x18.
      {"MBBSEMU.DAT", "physical length 90 made 91",
       [](std::vector<uint8_t>* f) { PutLe16(&(*f)[0x18], 91); }},
      {"MBBSEMU.DAT", "physical length 90 made 82 (one duplicate pair fewer)",
       [](std::vector<uint8_t>* f) { PutLe16(&(*f)[0x18], 82); }},
      {"WGSMENU2.DAT", "physical length 454 made 450 (no room for the variable pointer)",
       [](std::vector<uint8_t>* f) { PutLe16(&(*f)[4096 + 0x18], 450); }},
      {"WGSMENU2.DAT", "a variable-part pointer aimed at another record's fragment",
       [](std::vector<uint8_t>* f) {
         std::vector<size_t> pointers = VariablePointers(*f);
         ASSERT_GE(pointers.size(), 2u);
         std::copy_n(f->begin() + static_cast<long>(pointers[1]), 4,
                     f->begin() + static_cast<long>(pointers[0]));
       }},
      {"WGSMENU2.DAT", "the last variable-part pointer aimed at the first record's fragment",
       [](std::vector<uint8_t>* f) {
         std::vector<size_t> pointers = VariablePointers(*f);
         ASSERT_GE(pointers.size(), 2u);
         std::copy_n(f->begin() + static_cast<long>(pointers.front()), 4,
                     f->begin() + static_cast<long>(pointers.back()));
       }},
      {"TESTE.DAT", "a data page copied over another (version 3, 1024-byte pages)",
       [](std::vector<uint8_t>* f) { CopyDataPageOverAnother(f, 1024); }},
      {"ZIPTBL.DAT", "a data page copied over another (version 4, 1024-byte pages)",
       [](std::vector<uint8_t>* f) { CopyDataPageOverAnother(f, 1024); }},
      // syform.btr: 512-byte pages; 4 and 5 are variable pages holding compressed records.
      {"syform.btr", "a variable page copied over another",
       [](std::vector<uint8_t>* f) {
         std::copy_n(f->begin() + 5 * 512, 512, f->begin() + 4 * 512);
       }},
      // Record counts that are certain: an old compressed file's in-use slots, and an old
      // fixed file that holds more records than it says.
      {"ST1110.BTR", "compressed, 36 records stated as 35",
       [](std::vector<uint8_t>* f) { StateOldRecordCount(f, 35); }},
      {"syform.btr", "compressed, 61 records stated as 64",
       [](std::vector<uint8_t>* f) { StateOldRecordCount(f, 64); }},
      {"syform.btr", "compressed, 61 records stated as 0",
       [](std::vector<uint8_t>* f) { StateOldRecordCount(f, 0); }},
      {"MBBSEMU.DAT", "fixed-length, 4 records stated as 3",
       [](std::vector<uint8_t>* f) { StateOldRecordCount(f, 3); }},
      {"TESTE.DAT", "fixed-length with deleted slots, 600 records stated as 599",
       [](std::vector<uint8_t>* f) { StateOldRecordCount(f, 599); }},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.what);
    const std::string path = dir.File(c.file);
    {
      // The unchanged copy reads.
      WriteFileBytes(path, Sample(c.file));
      IndexCache cache;
      RecordManager m(&cache);
      Session s(m);
      ASSERT_EQ(s.Open(path), status::kSuccess) << m.LastOpenNote(0);
    }
    std::vector<uint8_t> image = Sample(c.file);
    c.change(&image);
    WriteFileBytes(path, image);
    IndexCache cache;
    RecordManager m(&cache);
    Session s(m);
    EXPECT_EQ(s.Open(path), status::kIoError);
    EXPECT_FALSE(m.LastOpenNote(0).empty());
  }
}

// A record count that is not certain (a 6.x file's; fewer records in an old fixed-length file
// than it says, as a record of zeros after its first 4 bytes would look) opens with the
// records that were read and a note saying how many the file states.
TEST(ContradictingFigures, AnUncertainRecordCountOpensWithANote) {
  REQUIRE_SAMPLES();
  struct Case {
    const char* file;
    size_t count_at;  // the word-swapped count in the current control record
    uint32_t stated;
    uint32_t read;
  } cases[] = {
      {"MBBSEMU.DAT", 0x1A, 5, 4},
      {"ZIPTBL.DAT", 0x1A, 7000, 6152},
      {"GALTELA.DAT", 4096 + 0x1A, 74, 73},
      {"WGSMENU2.DAT", 4096 + 0x1A, 40, 46},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<uint8_t> image = Sample(c.file);
    PutWordSwapped32(&image[c.count_at], c.stated);
    const std::string path = dir.File(c.file);
    WriteFileBytes(path, image);
    IndexCache cache;
    RecordManager m(&cache);
    Session s(m);
    ASSERT_EQ(s.Open(path), status::kSuccess) << m.LastOpenNote(0);
    EXPECT_EQ(m.LastOpenNote(0), "read " + std::to_string(c.read) +
                                     " records, but the control record says " +
                                     std::to_string(c.stated));
    ASSERT_EQ(s.Call(op::kStat, 0), status::kSuccess);
    EXPECT_EQ(Le32(s.data + 6), c.read);
  }
}

}  // namespace
}  // namespace vorlent::btrieve
