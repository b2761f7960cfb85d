// Real files of the kinds most files users hold are: data-compressed records (in one fragment
// and in several, with duplicates and deleted slots, and many records), a fixed-length file
// carrying the blank-truncation flag, a version-3 file with hundreds of deleted slots, and a
// file an owner name protects. Their counts, fingerprints and key extremes were computed by
// an independent decoder (shared/btrieve-samples/FACTS.md).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/btrieve/data_file.h"
#include "tests/btrieve/fingerprint.h"
#include "tests/btrieve/reference_order.h"
#include "tests/btrieve/samples.h"
#include "tests/btrieve/session.h"
#include "tests/btrieve/temp_dir.h"

namespace vorlent::btrieve {
namespace {

std::vector<uint8_t> Image(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

std::string Prefix(const std::string& record) {
  return Hex(reinterpret_cast<const uint8_t*>(record.data()), std::min<size_t>(32, record.size()));
}

struct Sample {
  const char* file;
  size_t records;
  const char* fingerprint;
  uint32_t first_slot, last_slot;  // by key 0
  const char *first, *last;        // their first 32 bytes
};

const Sample kSamples[] = {
    {"ST1110.BTR", 36, "5d06afef3cf8d5a6ca17be04ed3483eaabfb4d58cb6ed31ce9100473d2134917", 0x0C10,
     0x0C83, "303034343500000000004151552e303031000000000000000000000000000000",
     "303034343500000000005745532e303034000000000000000000000000000000"},
    {"SVHLP10.043", 7, "ce47e2c64faa15a62b09b9f836a387d9393fa7b7d1cc26e9a70dd6cd702484ba", 0x0424,
     0x0415, "30343030303000303033373900af546578747a65696c656eae00202020202020",
     "756e7465727465303238323500af556e7465727465696c756e672053656c6273"},
    {"syform.btr", 61, "55365655a816215317fd0c743eea67927d43a83d340c679d92260ea1b5352cec", 0x063A,
     0x07B3, "303030363700000000003030303000000000005374616e64617264666f726d75",
     "3030303637000000000036363030000000000046415800000000000000000000"},
    {"fi3100.btr", 10619, "f0fd504ee92477cb27f4e7c48e4dc8ee0568c3fc7b4fd14d87fca84e1bb038b9",
     0x1006, 0x195088, "303032313700000000000100000000415232323630300000000004010a001f01",
     "303032313700000000007b290000004155544f000000000000001e0b0a001e0b"},
    {"ZIPTBL.DAT", 6152, "46a45e8c2d08b35c62990614d890cb27e0baf4dda78e1fcd09e8c29d5b6efb40", 0x2C4A,
     0xA21E2, "3031382d34378f4893638ca7966b8f4893638c5388a2906d92ac000000000000",
     "3939392d38358e528c608ca7964f8a438c5397568db292ac0000000000000000"},
    {"TESTE.DAT", 600, "b0a38c9ae3b540394c4e5e0027cbc9ebad5978e6e7057c666bf6cc51b871b841", 0x14606,
     0x14686, "000400004e65775265632d313032342d58595a57565554535251000000000000",
     "ff0300004e65775265632d313032332d58595a57565554535251000000000000"},
};

// Every record once, in physical order, by the Step operations.
std::vector<std::string> StepAll(Session& s) {
  std::vector<std::string> out;
  for (int16_t st = s.Call(op::kStepFirst, 0); st == 0; st = s.Call(op::kStepNext, 0)) {
    out.push_back(s.record);
  }
  return out;
}

TEST(RealFileVariants, CountsFingerprintsAndKeyExtremes) {
  REQUIRE_SAMPLES();
  for (const Sample& c : kSamples) {
    SCOPED_TRACE(c.file);
    RecordManager m;
    Session s(m);
    ASSERT_EQ(s.Open(SamplesDir() + c.file), 0) << m.LastOpenNote(0);
    EXPECT_EQ(m.LastOpenNote(0), "");
    std::vector<std::string> all = StepAll(s);
    EXPECT_EQ(all.size(), c.records);
    EXPECT_EQ(Fingerprint(all), c.fingerprint);
    ASSERT_EQ(s.Call(op::kGetFirst, 0), 0);
    EXPECT_EQ(Prefix(s.record), c.first);
    EXPECT_EQ(s.Position(), c.first_slot);
    ASSERT_EQ(s.Call(op::kGetLast, 0), 0);
    EXPECT_EQ(Prefix(s.record), c.last);
    EXPECT_EQ(s.Position(), c.last_slot);
  }
}

// By every key, the records come in the order of the test's own sort of the decoded records
// (equal keys in any order among themselves), each exactly once; and every record's position
// leads back to it.
TEST(RealFileVariants, EveryKeyInKeyOrderAndEveryPositionRoundTrips) {
  REQUIRE_SAMPLES();
  for (const Sample& c : kSamples) {
    SCOPED_TRACE(c.file);
    std::vector<uint8_t> image = Image(SamplesDir() + c.file);
    DataFile file;
    ASSERT_EQ(ReadDataFile(Bytes(image.data(), image.size()), &file), 0) << file.note;
    const FileLayout& l = file.layout;
    RecordManager m;
    Session s(m);
    ASSERT_EQ(s.Open(SamplesDir() + c.file), 0);
    for (size_t k = 0; k < l.keys.size(); ++k) {
      std::multiset<std::string> got, expected;
      std::string previous;
      for (int16_t st = s.Call(op::kGetFirst, k); st == 0; st = s.Call(op::kGetNext, k)) {
        if (!got.empty()) {
          ASSERT_LE(ReferenceCompare(l.keys[k], l.collatingSequences,
                                     reinterpret_cast<const uint8_t*>(previous.data()),
                                     reinterpret_cast<const uint8_t*>(s.record.data())),
                    0)
              << "key " << k << " after " << got.size() << " records";
        }
        previous = s.record;
        got.insert(s.record);
      }
      for (const std::string& r : StepAll(s)) {
        if (!ReferenceExcluded(l.keys[k], reinterpret_cast<const uint8_t*>(r.data())))
          expected.insert(r);
      }
      EXPECT_TRUE(got == expected) << "key " << k;
    }
    for (int16_t st = s.Call(op::kStepFirst, 0); st == 0; st = s.Call(op::kStepNext, 0)) {
      std::string record = s.record;
      uint32_t at = s.Position();
      ASSERT_EQ(s.Direct(at, 0), 0);
      ASSERT_EQ(s.record, record);
      ASSERT_EQ(s.Position(), at);
    }
  }
}

TEST(RealFileVariants, AnOwnerNameThatAllowsNoAccessAnswers51) {
  REQUIRE_SAMPLES();
  RecordManager m;
  Session s(m);
  EXPECT_EQ(s.Open(SamplesDir() + "F10.DAT"), status::kInvalidOwner);
  EXPECT_EQ(m.LastOpenNote(0),
            "an owner name protects the file: no access without the owner name (access code 0)");
  EXPECT_EQ(m.OpenFileCount(), 0);
}

// The owner marks on a copy of a real file: the access code decides, the other bytes stay.
TEST(RealFileVariants, OwnerAccessCodes) {
  REQUIRE_SAMPLES();
  TempDir dir;
  struct Case {
    const char* file;
    size_t version_byte;  // 7 in old files; the low byte of the word at 0x4A in 6.x
    uint8_t code;
    int16_t status;
  } cases[] = {
      {"F10.DAT", 7, 1, status::kSuccess},
      {"F10.DAT", 7, 2, status::kInvalidOwner},
      {"F10.DAT", 7, 3, status::kInvalidOwner},
      {"GALTELA.DAT", 0x4A, 1, status::kSuccess},
      {"GALTELA.DAT", 0x4A, 0, status::kInvalidOwner},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = Image(SamplesDir() + c.file);
    bool old_format = c.version_byte == 7;
    for (size_t copy : old_format ? std::vector<size_t>{0} : std::vector<size_t>{0, 4096}) {
      if (!old_format) PutLe16(&image[copy + 0x4A], static_cast<uint16_t>(-0x0600));
      image[copy + 0x37] = c.code;
    }
    std::string path = dir.File("OWNER.DAT");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), image.size());
    RecordManager m;
    Session s(m);
    EXPECT_EQ(s.Open(path), c.status) << c.file << " code " << int{c.code};
    if (c.status == 0) {
      EXPECT_EQ(StepAll(s).size(), old_format ? 16u : 73u) << c.file;
    }
  }
}

// Step First, Last, Next and Previous: physical order (ascending addresses), status 9 past
// either end with the place kept, Get Position after each, lock biases as on any Get.
TEST(RealFileVariants, StepOperationsGoInPhysicalOrder) {
  REQUIRE_SAMPLES();
  for (const char* name : {"ST1110.BTR", "TESTE.DAT", "WGSMENU2.DAT", "MBBSEMU.DAT"}) {
    SCOPED_TRACE(name);
    RecordManager m;
    Session s(m);
    ASSERT_EQ(s.Open(SamplesDir() + name), 0);
    EXPECT_EQ(s.Call(op::kStepNext, 0), status::kInvalidPositioning);
    std::vector<uint32_t> forward, backward;
    for (int16_t st = s.Call(op::kStepFirst, 0); st == 0; st = s.Call(op::kStepNext, 0)) {
      forward.push_back(s.Position());
    }
    EXPECT_EQ(s.Position(), forward.back()) << "status 9 keeps the last record";
    for (int16_t st = s.Call(op::kStepLast + 200, 0); st == 0;
         st = s.Call(op::kStepPrevious + 100, 0)) {
      backward.push_back(s.Position());
    }
    EXPECT_EQ(s.Call(op::kStepPrevious, 0), status::kEndOfFile);
    EXPECT_EQ(s.Position(), forward.front());
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(forward, backward);
    EXPECT_TRUE(std::is_sorted(forward.begin(), forward.end()));
    EXPECT_EQ(std::set<uint32_t>(forward.begin(), forward.end()).size(), forward.size());
    // From a record found by key, Step Next goes to its physical successor.
    ASSERT_EQ(s.Call(op::kGetLast, 0), 0);
    auto at = std::find(forward.begin(), forward.end(), s.Position());
    ASSERT_NE(at, forward.end());
    if (at + 1 != forward.end()) {
      ASSERT_EQ(s.Call(op::kStepNext + 400, 0), 0);
      EXPECT_EQ(s.Position(), *(at + 1));
    }
  }
}

// A file without any key (a real version-3 file has none): opened and read by the Step
// operations; a Get by key answers that there is no such key.
TEST(RealFileVariants, AKeylessFileIsReadInPhysicalOrder) {
  REQUIRE_SAMPLES();
  TempDir dir;
  std::vector<uint8_t> image = Image(SamplesDir() + "TESTE.DAT");
  PutLe16(&image[0x14], 0);
  std::string path = dir.File("NOKEY.DAT");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), image.size());
  RecordManager m;
  Session s(m);
  ASSERT_EQ(s.Open(path), 0) << m.LastOpenNote(0);
  std::vector<std::string> all = StepAll(s);
  EXPECT_EQ(all.size(), 600u);
  EXPECT_EQ(Fingerprint(all), kSamples[5].fingerprint);
  EXPECT_EQ(s.Call(op::kGetFirst, 0), status::kInvalidKeyNumber);
  ASSERT_EQ(s.Call(op::kStat, 0), 0);
  EXPECT_EQ(s.data[4], 0) << "no keys";
}

}  // namespace
}  // namespace vorlent::btrieve
