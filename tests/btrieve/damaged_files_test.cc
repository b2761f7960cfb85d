// Truncated, corrupt and foreign files: each gives a status, never a crash, a hang or a read
// outside the file (the sanitizer build watches for the last).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "platform/btrieve/bytes.h"
#include "platform/btrieve/data_file.h"
#include "platform/btrieve/file_writer.h"
#include "platform/btrieve/status.h"
#include "tests/btrieve/read_image.h"
#include "tests/btrieve/samples.h"
#include "tests/btrieve/test_files.h"

namespace vorlent::btrieve {
namespace {

// A 6.0 file with a collating sequence, duplicates and variable-length records spread over
// several variable pages.
std::vector<uint8_t> RichFile(uint16_t page_size) {
  FileLayout l;
  l.pageSize = page_size;
  l.recordLength = 12;
  l.variable = true;
  CollatingSequence acs;
  acs.name = "SAME";
  for (int i = 0; i < 256; ++i) acs.table[i] = static_cast<uint8_t>(i);
  l.collatingSequences = {acs};
  KeyDefinition k;
  KeySegment s;
  s.offset = 4;
  s.length = 8;
  s.type = KeyType::kString;
  s.flags = key_flag::kDuplicates | key_flag::kAlternate;
  s.acs = 0;
  k.segments = {s};
  l.keys = {k};
  RecordList records;
  for (int i = 0; i < 40; ++i) {
    std::string r(12 + static_cast<size_t>(i * 97), static_cast<char>('a' + i % 5));
    records.Add(r);
  }
  std::vector<uint8_t> image;
  std::string error;
  EXPECT_TRUE(WriteDataFile(l, records, &image, &error)) << error;
  return image;
}

// A 6.0 file of compressed records, each a long literal stretch and runs, several of them
// spanning more than one fragment.
std::vector<uint8_t> CompressedFile(uint16_t page_size) {
  FileLayout l;
  l.pageSize = page_size;
  l.compressed = true;
  KeyDefinition k;
  KeySegment s;
  s.offset = 0;
  s.length = 4;
  s.type = KeyType::kUnsignedBinary;
  k.segments = {s};
  l.keys = {k};
  RecordList records;
  for (uint32_t i = 0; i < 40; ++i) {
    std::string r(4, '\0');
    std::memcpy(r.data(), &i, 4);
    for (int b = 0; b < 60; ++b) r += static_cast<char>('a' + (b * 7 + i) % 26);
    r += std::string(100 + i * 40, ' ');
    for (uint32_t b = 0; b < i * 13; ++b) r += static_cast<char>('A' + b % 26);
    records.Add(r);
  }
  std::vector<uint8_t> image;
  std::string error;
  EXPECT_TRUE(WriteDataFile(l, records, &image, &error)) << error;
  return image;
}

// Where the first fragment of the first variable page of a written file lies (its link, then
// the data), found through the allocation table's first pair.
size_t FirstFragment(const std::vector<uint8_t>& image, uint16_t page_size, uint32_t* logical) {
  for (uint32_t l = 1; l + 2 < page_size / 4u; ++l) {
    size_t page = static_cast<size_t>(l + 3) * page_size;
    if (page + page_size > image.size() || image[page + 1] != 'V') continue;
    *logical = l;
    return page + Le16(&image[page + page_size - 2]);
  }
  return 0;
}

std::vector<uint8_t> Sample(const std::string& name) {
  std::ifstream in(SamplesDir() + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

TEST(DamagedFiles, RandomBytesAreNoBtrieveFile) {
  std::mt19937 rng(1);
  for (size_t size : {0, 1, 3, 4, 100, 512, 4096, 20000}) {
    std::vector<uint8_t> image(size);
    for (uint8_t& b : image) b = static_cast<uint8_t>(rng());
    if (size >= 4 && image[0] == 0) image[0] = 1;
    EXPECT_EQ(ReadImage(image), status::kNotABtrieveFile) << size;
  }
}

// Random bytes behind a real signature get past the first check and must still stop safely.
TEST(DamagedFiles, RandomBytesBehindASignature) {
  std::mt19937 rng(2);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> image(512 * (2 + rng() % 12));
    for (uint8_t& b : image) b = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : 0);
    bool old_format = round % 2;
    if (old_format) {
      std::memset(image.data(), 0, 4);
      image[7] = 5;
    } else {
      std::memcpy(image.data(), "FC\0\0", 4);
      std::memcpy(image.data() + 512, "FC\0\0", 4);
      PutLe16(&image[0x4A], 0x0600);
    }
    PutLe16(&image[8], 512);
    PutLe16(&image[512 + 8], 512);
    ReadImage(image);  // any status; the sanitizer would see a stray read
  }
}

TEST(DamagedFiles, AFileCutAtEveryPageBoundary) {
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    uint16_t page_size;
  };
  std::vector<Case> cases = {{"rich 512", RichFile(512), 512},
                             {"rich 4096", RichFile(4096), 4096},
                             {"compressed 512", CompressedFile(512), 512},
                             {"compressed 1536", CompressedFile(1536), 1536}};
  if (!SamplesDir().empty()) {
    cases.push_back({"MBBSEMU", Sample("MBBSEMU.DAT"), 512});
    cases.push_back({"WGSMENU2", Sample("WGSMENU2.DAT"), 4096});
    cases.push_back({"SVHLP10", Sample("SVHLP10.043"), 512});
    cases.push_back({"syform", Sample("syform.btr"), 512});
  }
  for (const Case& c : cases) {
    DataFile whole;
    ASSERT_EQ(ReadDataFile(Bytes(c.image.data(), c.image.size()), &whole), 0) << c.name;
    for (size_t cut = 0; cut < c.image.size(); cut += c.page_size) {
      DataFile part;
      int16_t s = ReadDataFile(Bytes(c.image.data(), cut), &part);
      if (s != 0) {
        EXPECT_FALSE(part.note.empty()) << c.name << " cut at " << cut;
        continue;
      }
      // Only pages no table refers to (stale copies at the end of a real file) may be lost.
      EXPECT_EQ(AllRecords(part), AllRecords(whole)) << c.name << " cut at " << cut;
      EXPECT_GT(cut, c.image.size() / 2) << c.name << " cut at " << cut;
    }
  }
}

// Control records and pages changed one field at a time.
TEST(DamagedFiles, AbsurdFieldsGiveAStatus) {
  std::vector<uint8_t> good = RichFile(512);
  const size_t kSegment = 0x110;
  // Where things are in RichFile(512): logical 1 the collating sequence, 2.. data pages,
  // then variable pages; logical L is at physical L + 3 (one pair before them).
  auto data_page = [](uint32_t logical) { return static_cast<size_t>(logical + 3) * 512; };
  struct Case {
    const char* what;
    size_t offset;  // in the control record (both copies) unless `in_page`
    bool in_page;
    std::vector<uint8_t> bytes;
    int16_t status;
  } cases[] = {
      {"page size not a multiple of 512", 0x08, false, {0xE8, 0x03}, status::kNotABtrieveFile},
      {"version 7", 0x4A, false, {0x00, 0x07}, status::kNotABtrieveFile},
      {"version 5 in a new file", 0x4A, false, {0x00, 0x05}, status::kNotABtrieveFile},
      {"compressed, with a slot its keys do not give",
       0x106,
       false,
       {0x09, 0x00},
       status::kIoError},
      {"variable tail allocation tables", 0x106, false, {0x01, 0x08}, status::kNotABtrieveFile},
      {"blank truncation", 0x38, false, {0xFD}, status::kNotABtrieveFile},
      {"accelerated access flag", 0x0A, false, {0x00, 0x40}, status::kIncompleteAcceleratedAccess},
      {"record length zero", 0x16, false, {0, 0}, status::kIoError},
      {"physical length too small", 0x18, false, {8, 0}, status::kIoError},
      {"physical length past the page", 0x18, false, {0xFF, 0x0F}, status::kIoError},
      {"too many keys", 0x14, false, {200, 0}, status::kIoError},
      {"key counts disagree", 0x76, false, {3}, status::kIoError},
      {"key table outside the page", 0x78, false, {0xFF, 0x01}, status::kIoError},
      {"segment past the record", kSegment + 0x14, false, {0x20, 0x00}, status::kIoError},
      {"segment of length zero", kSegment + 0x16, false, {0, 0}, status::kIoError},
      {"segment inside the usage count", kSegment + 0x14, false, {1, 0}, status::kIoError},
      {"float of three bytes", kSegment + 0x16, false, {3, 0, 0x80, 0, 1, 0, 2}, status::kIoError},
      {"duplicate pointers past the slot", kSegment + 0x12, false, {0xF0, 0}, status::kIoError},
      {"segments that never end", kSegment + 0x08, false, {0x31, 0x01}, status::kIoError},
      {"collating sequence page missing", kSegment + 0x1A, false, {9, 0}, status::kIoError},
      {"allocation table names another page",
       3 * 512 + 8 + 4 * 1,
       true,
       {0, 'D', 9, 0},
       status::kIoError},
      {"allocation table points past the file",
       3 * 512 + 8 + 4 * 1,
       true,
       {0x7F, 'D', 0, 0},
       status::kIoError},
      // the second record's variable pointer: slot 1 (26 bytes a slot), after its fixed part
      {"variable pointer to no page",
       data_page(2) + 6 + 26 + 14,
       true,
       {0x7F, 0, 0, 0},
       status::kIoError},
      {"fragment missing", data_page(2) + 6 + 26 + 14 + 3, true, {250}, status::kIoError},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = good;
    for (size_t copy : c.in_page ? std::vector<size_t>{0} : std::vector<size_t>{0, 512}) {
      // the table's other copy gets the same change
      std::vector<size_t> at = {copy + c.offset};
      if (c.in_page && c.offset >= 2 * 512 && c.offset < 4 * 512) at.push_back(c.offset - 512);
      for (size_t a : at) std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + a);
    }
    std::string note;
    EXPECT_EQ(ReadImage(image, &note), c.status) << c.what;
    EXPECT_FALSE(note.empty()) << c.what;
  }
}

// Of the two control records, the one with the larger usage count is read, page 1 on a tie.
// The other is stale: here it carries the 4000h flag word that stale copies have in real files,
// which the current copy must not.
TEST(DamagedFiles, TheCurrentControlRecordIsTheOneWithTheLargerCount) {
  const std::vector<uint8_t> good = RichFile(512);
  struct Case {
    const char* what;
    uint32_t count0, count1;
    size_t stale;  // the page that gets the flag word, or 2 for neither
    int16_t status;
  } cases[] = {
      {"page 0 newer", 3, 2, 1, status::kSuccess},
      {"page 1 newer", 1, 2, 0, status::kSuccess},
      {"a tie goes to page 1", 2, 2, 0, status::kSuccess},
      {"page 0 newer and flagged", 3, 2, 0, status::kIncompleteAcceleratedAccess},
      {"page 1 newer and flagged", 1, 2, 1, status::kIncompleteAcceleratedAccess},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = good;
    PutLe32(&image[4], c.count0);
    PutLe32(&image[512 + 4], c.count1);
    if (c.stale < 2) PutLe16(&image[c.stale * 512 + 0x0A], 0x4000);
    EXPECT_EQ(ReadImage(image), c.status) << c.what;
  }
  // A page 1 that holds no control record at all leaves page 0, whatever its count.
  std::vector<uint8_t> image = good;
  PutLe32(&image[4], 0);
  std::fill(image.begin() + 512, image.begin() + 1024, 0);
  EXPECT_EQ(ReadImage(image), status::kSuccess);
}

// A chain of fragments that leads back to itself ends with a status.
TEST(DamagedFiles, FragmentChainThatLoops) {
  std::vector<uint8_t> image = RichFile(512);
  // The first variable page: find it through the table, point its first fragment at itself.
  std::string note;
  for (uint32_t logical = 2; logical < 60; ++logical) {
    size_t page = static_cast<size_t>(logical + 3) * 512;
    if (page + 512 > image.size() || image[page + 1] != 'V') continue;
    uint16_t first = Le16(&image[page + 512 - 2]);
    PutFragmentRef(&image[page + first], {logical, 0});
    EXPECT_EQ(ReadImage(image, &note), status::kIoError);
    EXPECT_FALSE(note.empty());
    return;
  }
  FAIL() << "no variable page found";
}

// Damaged compressed records give status 2 for the file, never a record decoded from damage.
TEST(DamagedFiles, CompressedRecordsThatDoNotDecode) {
  for (uint16_t ps : {512, 4096}) {
    const std::vector<uint8_t> good = CompressedFile(ps);
    ASSERT_EQ(ReadImage(good), 0);
    uint32_t logical = 0;
    const size_t fragment = FirstFragment(good, ps, &logical);
    ASSERT_NE(fragment, 0u);
    const size_t items = fragment + 4;  // after the link
    struct Case {
      const char* what;
      size_t at;
      std::vector<uint8_t> bytes;
      const char* note;
    } cases[] = {
        {"a literal item longer than the chain",
         items,
         {0xFF, 0xFF},
         "a compressed record's items run past its stored image"},
        {"two runs that make the record too long",
         items,
         {0, 0, 0xFF, 0xFF, 'x', 0, 0, 0xFF, 0xFF, 'y'},
         "a compressed record decodes to more than 65535 bytes"},
        {"a chain that comes back to its first fragment",
         fragment,
         {0, static_cast<uint8_t>(logical), static_cast<uint8_t>(logical >> 8), 0},
         nullptr},
        {"the first record shorter than its key", items, {2, 0, 'a', 'b', 0, 0, 0, 0}, nullptr},
    };
    for (const Case& c : cases) {
      std::vector<uint8_t> image = good;
      std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + c.at);
      std::string note;
      EXPECT_EQ(ReadImage(image, &note), status::kIoError) << c.what << " " << ps;
      if (c.note) {
        EXPECT_EQ(note, c.note) << c.what;
      }
      EXPECT_FALSE(note.empty()) << c.what;
    }
  }
}

// Files that are not data files, or of versions not read, say what they are.
TEST(DamagedFiles, PreImageAndLaterVersionFilesSayWhatTheyAre) {
  std::vector<uint8_t> image = RichFile(512);
  // A pre-image file: the data file's control record, marked, and only some of its pages.
  std::vector<uint8_t> pre(image.begin(), image.begin() + 4 * 512);
  for (size_t copy : {0, 512}) PutLe16(&pre[copy + 0x0A], 0x4000);
  std::string note;
  EXPECT_EQ(ReadImage(pre, &note), status::kNotABtrieveFile);
  EXPECT_EQ(note,
            "a pre-image file (the record manager's copy of pages being changed), not a data "
            "file");
  struct Case {
    uint16_t version;
    const char* note;
  } cases[] = {
      {0x0700, "version 7.0 files are not read (versions 3 to 6.x, 8.x and 9.x are)"},
      {0x0750, "version 7.5 files are not read (versions 3 to 6.x, 8.x and 9.x are)"},
      {0xF900, "version 7.0 files are not read (versions 3 to 6.x, 8.x and 9.x are)"},
      {0x0A00, "version 10.0 files are not read (versions 3 to 6.x, 8.x and 9.x are)"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> v = image;
    for (size_t copy : {0, 512}) PutLe16(&v[copy + 0x4A], c.version);
    EXPECT_EQ(ReadImage(v, &note), status::kNotABtrieveFile) << c.version;
    EXPECT_EQ(note, c.note);
  }
}

TEST(DamagedFiles, OldFileMarkedForRecovery) {
  REQUIRE_SAMPLES();
  std::vector<uint8_t> image = Sample("MBBSEMU.DAT");
  ASSERT_EQ(ReadImage(image), 0);
  PutLe16(&image[0x22], 0xFFFF);
  std::string note;
  EXPECT_EQ(ReadImage(image, &note), status::kIoError);
  EXPECT_NE(note.find("recovery"), std::string::npos);
  image = Sample("MBBSEMU.DAT");
  PutWordSwapped32(&image[0x26], 1000);  // more pages than the file has
  EXPECT_EQ(ReadImage(image), status::kIoError);
  image = Sample("MBBSEMU.DAT");
  PutWordSwapped32(&image[0x10], 0x0A06);  // the free list loops through a live record
  PutWordSwapped32(&image[0x0A06], 0x0A06);
  EXPECT_EQ(ReadImage(image), 0);
}

}  // namespace
}  // namespace vorlent::btrieve
