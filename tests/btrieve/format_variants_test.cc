// 6.x files in forms that real record managers leave and a first reading of the format refused:
// the second copy of a control record or of a page allocation pair never written (all zero
// bytes), and record slots with duplicate pointers reserved for keys added later. Each form is
// made from a file the writer laid out, and must read exactly as the file it came from; a copy
// that is neither written nor blank still refuses the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "platform/btrieve/bytes.h"
#include "platform/btrieve/index_cache.h"
#include "platform/btrieve/status.h"
#include "tests/btrieve/read_image.h"
#include "tests/btrieve/session.h"
#include "tests/btrieve/test_files.h"

namespace vorlent::btrieve {
namespace {

constexpr uint16_t kPage = 512;

// Every record by key 0 and then by key 1, or the status that stopped the reading.
struct Reading {
  int16_t open = status::kSuccess;
  std::vector<std::string> records;
};

Reading ReadByBothKeys(const std::string& path) {
  IndexCache cache;
  RecordManager manager(&cache);
  Session s(manager);
  Reading r;
  r.open = s.Open(path);
  if (r.open != status::kSuccess) return r;
  for (int key = 0; key < 2; ++key) {
    for (int16_t st = s.Call(op::kGetFirst, key); st == 0; st = s.Call(op::kGetNext, key)) {
      r.records.push_back(s.record);
    }
  }
  return r;
}

void Blank(std::vector<uint8_t>* image, uint32_t page) {
  std::fill_n(image->begin() + static_cast<long>(page) * kPage, kPage, 0);
}

// Key 0 of NumbersFile allows linked duplicates; with distinct numbers no record has a chain,
// so its pair can be turned into a reserved one: the key gives up duplicates and its pair
// offset, and the control record counts the pair as reserved (byte 0x75, file flag 0x0100).
void ReserveKeyZerosPair(std::vector<uint8_t>* image) {
  for (uint32_t copy = 0; copy < 2; ++copy) {
    uint8_t* f = image->data() + copy * kPage;
    uint8_t* entry = f + Le16(f + Le16(f + 0x78));
    PutLe16(entry + 0x08, static_cast<uint16_t>(Le16(entry + 0x08) & ~key_flag::kDuplicates));
    PutLe16(entry + 0x12, 0);
    PutLe16(f + 0x72, 0);
    f[0x75] = 1;
    PutLe16(f + 0x106, static_cast<uint16_t>(Le16(f + 0x106) | 0x0100));
  }
}

// `file` changed by `change`, written beside it and read by both keys.
Reading ReadVariant(const NumbersFile& file,
                    const std::function<void(std::vector<uint8_t>*)>& change) {
  std::vector<uint8_t> image = file.image;
  change(&image);
  const std::string path = file.dir.File("VARIANT.DAT");
  WriteFileBytes(path, image);
  return ReadByBothKeys(path);
}

TEST(FormatVariants, ReadAsTheFileTheyCameFrom) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>*)> change;
  } cases[] = {
      {"the second control record copy never written", [](auto* f) { Blank(f, 1); }},
      {"the second copy of the first allocation pair never written", [](auto* f) { Blank(f, 3); }},
      {"the first copy of the first allocation pair never written", [](auto* f) { Blank(f, 2); }},
      {"both second copies never written",
       [](auto* f) {
         Blank(f, 1);
         Blank(f, 3);
       }},
      {"a duplicate-pointer pair reserved for a key added later", ReserveKeyZerosPair},
  };
  NumbersFile file({5, -3, 8, 0, 12, 7, 1, -9, 4, 30, 2, 6, 11, -1, 9, 3});
  const Reading original = ReadByBothKeys(file.path);
  ASSERT_EQ(original.open, status::kSuccess);
  ASSERT_EQ(original.records.size(), 32u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Reading variant = ReadVariant(file, c.change);
    ASSERT_EQ(variant.open, status::kSuccess);
    EXPECT_EQ(variant.records, original.records);
  }
}

TEST(FormatVariants, ACopyNeitherWrittenNorBlankIsStillRefused) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>*)> change;
  } cases[] = {
      {"the second allocation copy blank but for one byte",
       [](auto* f) {
         Blank(f, 3);
         (*f)[3 * kPage + 100] = 1;
       }},
      {"both allocation copies blank",
       [](auto* f) {
         Blank(f, 2);
         Blank(f, 3);
       }},
      {"more reserved pairs stated than the slot holds",
       [](auto* f) {
         ReserveKeyZerosPair(f);
         for (uint32_t copy = 0; copy < 2; ++copy) (*f)[copy * kPage + 0x74] = 2;
       }},
  };
  NumbersFile file({5, -3, 8, 0, 12, 7, 1, -9});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadVariant(file, c.change).open, status::kIoError);
  }
}

}  // namespace
}  // namespace vorlent::btrieve
