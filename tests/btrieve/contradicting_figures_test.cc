// Copies of real files with one figure changed so that it contradicts the others: the file is
// refused with status 2 and a note, never read with wrong records. Each copy is made in a
// temporary folder from the shared samples and opened through the record manager.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "platform/btrieve/bytes.h"
#include "platform/btrieve/index_cache.h"
#include "platform/btrieve/page_map.h"
#include "platform/btrieve/status.h"
#include "tests/btrieve/samples.h"
#include "tests/btrieve/session.h"
#include "tests/btrieve/temp_dir.h"

namespace vorlent::btrieve {
namespace {

std::vector<uint8_t> Sample(const std::string& name) {
  std::ifstream in(SamplesDir() + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::vector<uint8_t>& image) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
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
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.what);
    const std::string path = dir.File(c.file);
    {
      // The unchanged copy reads.
      Write(path, Sample(c.file));
      IndexCache cache;
      RecordManager m(&cache);
      Session s(m);
      ASSERT_EQ(s.Open(path), status::kSuccess) << m.LastOpenNote(0);
    }
    std::vector<uint8_t> image = Sample(c.file);
    c.change(&image);
    Write(path, image);
    IndexCache cache;
    RecordManager m(&cache);
    Session s(m);
    EXPECT_EQ(s.Open(path), status::kIoError);
    EXPECT_FALSE(m.LastOpenNote(0).empty());
  }
}

}  // namespace
}  // namespace vorlent::btrieve
