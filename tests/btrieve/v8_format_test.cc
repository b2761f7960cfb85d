// An 8.x file laid out by hand, fixed-length and data-compressed: records, system data kept out
// of them, duplicates in chain order, page-and-slot record addresses; and what the reader
// refuses in such a file.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/btrieve/data_file.h"
#include "tests/btrieve/read_image.h"
#include "tests/btrieve/session.h"
#include "tests/btrieve/temp_dir.h"
#include "tests/btrieve/v8_file.h"

namespace vorlent::btrieve {
namespace {

TEST(Version8, RecordsKeysAndAddresses) {
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "fixed");
    V8File v8(compressed);
    TempDir dir;
    std::ofstream(dir.File("V8.DAT"), std::ios::binary)
        .write(reinterpret_cast<const char*>(v8.image.data()), v8.image.size());
    RecordManager m;
    Session s(m);
    ASSERT_EQ(s.Open(dir.File("V8.DAT")), 0) << m.LastOpenNote(0);
    EXPECT_EQ(m.LastOpenNote(0), "");
    std::vector<std::string> got;
    std::vector<uint32_t> at;
    for (int16_t st = s.Call(op::kGetFirst, 0); st == 0; st = s.Call(op::kGetNext, 0)) {
      got.push_back(s.record);
      at.push_back(s.Position());
    }
    // "alfa", then the two "beta" in chain order; system data is not part of a record
    EXPECT_EQ(got, (std::vector<std::string>{v8.records[1], v8.records[0], v8.records[2]}));
    const uint32_t first = v8.FirstAddress();
    EXPECT_EQ(at, (std::vector<uint32_t>{first + 1, first, first + 2}));
    ASSERT_EQ(s.Direct(first + 2, 0), 0);
    EXPECT_EQ(s.record, v8.records[2]);
    for (uint32_t wrong : {first + 3, first + 40, 0u, 2 * first, first * 1024})
      EXPECT_EQ(s.Direct(wrong, 0), status::kInvalidRecordAddress) << wrong;
    ASSERT_EQ(s.Call(op::kStat, 0), 0);
    EXPECT_EQ(s.data[5], 0x80) << "version 8.0";
    EXPECT_EQ(Le32(s.data + 6), 3u);
  }
}

// What the format notes leave open, and damage, give a status with a reason.
TEST(Version8, WhatIsNotEstablishedOrDamagedIsRefused) {
  const size_t kCopyB = V8File::kCopy, kData = V8File::kDataPhysical * V8File::kPage;
  struct Case {
    const char* what;
    size_t at;  // copy B of the control record is the current one
    std::vector<uint8_t> bytes;
    int16_t status;
    bool compressed = true;
  } cases[] = {
      {"a page size not seen", 0x2A, {0x00, 0x20}, status::kNotABtrieveFile},
      {"one control record copy of another page size",
       kCopyB + 0x2A,
       {0x00, 0x08},
       status::kIoError},
      {"version 10", kCopyB + 0x4B, {0x0A}, status::kNotABtrieveFile},
      {"an owner name, no access without it", kCopyB + 0x4A, {0x00, 0xF8}, status::kInvalidOwner},
      {"variable-length records with system data",
       kCopyB + 0x38,
       {0xFF},
       status::kNotABtrieveFile,
       false},
      {"a slot of another size", kCopyB + 0x18, {40}, status::kNotABtrieveFile},
      {"a system-data mark not known", kCopyB + 0x15D, {5}, status::kNotABtrieveFile},
      {"a data page naming another page", kData, {7}, status::kNotABtrieveFile},
      {"a page type not known", 4 * V8File::kCopy + 24, {0x99}, status::kNotABtrieveFile},
      {"no allocation pairs", kCopyB + 0x4C, {0}, status::kIoError},
      {"more allocation pairs than the file has", kCopyB + 0x4C, {3}, status::kIoError},
      {"a stale copy marked as current",
       kCopyB + 0x0A,
       {0x00, 0x40},
       status::kIncompleteAcceleratedAccess},
      {"key counts that disagree", kCopyB + 0x76, {2}, status::kIoError},
      {"a key table outside the copy", kCopyB + 0x7A, {0xFF, 0x7F}, status::kIoError},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = V8File(c.compressed).image;
    std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + c.at);
    std::string note;
    EXPECT_EQ(ReadImage(image, &note), c.status) << c.what << ": " << note;
    EXPECT_FALSE(note.empty()) << c.what;
  }
  // Where the pairs of a file with 4096-byte pages lie after the first was not seen: the
  // copies moved to U = 8192, two pairs announced.
  {
    V8File v8(true);
    std::vector<uint8_t> image(40 * 4096, 0);
    for (size_t copy : {0, 1}) {
      std::copy(v8.image.begin() + copy * kCopyB, v8.image.begin() + (copy + 1) * kCopyB,
                image.begin() + copy * 8192);
      PutLe16(&image[copy * 8192 + 0x2A], 4096);
      PutLe16(&image[copy * 8192 + 0x4C], 2);
    }
    std::string note;
    EXPECT_EQ(ReadImage(image, &note), status::kNotABtrieveFile) << note;
    EXPECT_NE(note.find("not established"), std::string::npos) << note;
  }
  // Cut anywhere before its end, the file gives a status.
  V8File v8(true);
  for (size_t cut = 0; cut < v8.image.size(); cut += 256) {
    std::vector<uint8_t> part(v8.image.begin(), v8.image.begin() + cut);
    std::string note;
    EXPECT_NE(ReadImage(part, &note), 0) << "cut at " << cut;
    EXPECT_FALSE(note.empty()) << "cut at " << cut;
  }
}

}  // namespace
}  // namespace vorlent::btrieve
