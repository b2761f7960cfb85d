// Real files of the kinds most files users hold are: data-compressed records (in one fragment
// and in several, with duplicates and deleted slots, and many records), a fixed-length file
// carrying the blank-truncation flag, a version-3 file with hundreds of deleted slots, a file
// an owner name protects, and files of 8.x (fixed with system data, variable-length,
// compressed, several allocation pairs, a collating sequence). Their counts, fingerprints and key
// extremes were computed by an independent decoder (shared/btrieve-samples/FACTS.md).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/btrieve/data_file.h"
#include "tests/btrieve/fingerprint.h"
#include "tests/btrieve/read_image.h"
#include "tests/btrieve/reference_order.h"
#include "tests/btrieve/samples.h"
#include "tests/btrieve/session.h"
#include "tests/btrieve/temp_dir.h"

namespace vorlent::btrieve {
namespace {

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
    // 8.x: addresses are logical page * M + slot. INDEX.DDF's last record by key 0 is the
    // last of its duplicate chain, which runs against slot order.
    {"INDEX.DDF", 20, "476bf10c7647abf78576ab40efa6a76a27d7feb81e23e576753cb61f8121149b", 0x50,
     0x64, "01000100000000000400", "04001700010001000301"},
    {"JobMisc.Dat", 100, "941c56a1461162821b2b8c070248386b288355d5e682385d43e1eeaed9f11458", 0x2E0,
     0x80, "00000a43422d514120202020200000000014535542434f4e5452414354205154",
     "4c4b06504f5354ff2100000000000000000653595354454d0000000000000000"},
    {"ExchqSS.Dat", 19, "5d7da77510590c8610b71a900080265a56cebeac1c900c6093358aa53dff83be", 0x140,
     0x20, "0343493200000000000000000000000000000000000000000000000000000000",
     "0356415453085374616e6461726400007e33333333330001000045064578656d"},
    {"ExchqChk.Dat", 9791, "1b222586f7c6a146d4161829de00da91fe0c6ce24b80cdb112abb468a6caacbc",
     0xB5E4, 0x16145, "480000000900000100000021000000000000000000000000004354686973206f",
     "50010a4d414e4147455220202000000875b66b85f249947a0001010101010101"},
    {"TOOLS.DAT", 9, "ed0ca78099b4907aa2f2b2010707f7337a1b73e348e630c39050a1db6acebf35", 0x180,
     0x188, "4d0a01000000212020202020325554495f4d6963726f736f6674457863656c20",
     "4d0a09000000212020202020325554495f43434465707441646d696e20202020"},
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
    std::vector<uint8_t> image = FileBytes(SamplesDir() + c.file);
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

// Keys with flag 0x200 leave out every record with a segment all null bytes: as many as the
// files' own indexes hold.
TEST(RealFileVariants, ManualKeysHoldWhatTheFilesIndexesHold) {
  REQUIRE_SAMPLES();
  struct Case {
    const char* file;
    int key;
    size_t records;
  } cases[] = {
      {"ExchqChk.Dat", 0, 9791}, {"ExchqChk.Dat", 1, 7709}, {"JobMisc.Dat", 1, 99},
      {"JobMisc.Dat", 2, 4},     {"INDEX.DDF", 2, 20},
  };
  for (const Case& c : cases) {
    RecordManager m;
    Session s(m);
    ASSERT_EQ(s.Open(SamplesDir() + c.file), 0);
    size_t n = 0;
    for (int16_t st = s.Call(op::kGetFirst, c.key); st == 0; st = s.Call(op::kGetNext, c.key)) ++n;
    EXPECT_EQ(n, c.records) << c.file << " key " << c.key;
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
    std::vector<uint8_t> image = FileBytes(SamplesDir() + c.file);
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
  for (const char* name :
       {"ST1110.BTR", "TESTE.DAT", "WGSMENU2.DAT", "MBBSEMU.DAT", "ExchqChk.Dat", "INDEX.DDF"}) {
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
  std::vector<uint8_t> image = FileBytes(SamplesDir() + "TESTE.DAT");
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

// 8.x files changed in one place: a page header, an allocation-table entry or copy, a fragment
// pointer, a key descriptor. Each gives a status; none gives other records with status 0.
TEST(RealFileVariants, ChangedVersion8FilesGiveAStatus) {
  REQUIRE_SAMPLES();
  // JobMisc.Dat: 1024-byte pages, U 2048, control record copy A current, allocation pair 1 at
  // 0x2000 / 0x2800 with copy B current; logical page 23 (data) at physical 39.
  constexpr size_t kPage23 = 39 * 1024, kEntry23 = 0x2800 + 20 + 22 * 6, kKey0 = 0x198;
  struct Case {
    const char* file;
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;  // written at `at`; empty: the fragment number goes up by one
    int16_t status;              // -1: any status but 0, unless the records are unchanged
  } cases[] = {
      {"JobMisc.Dat", "a data page naming another page", kPage23, {24}, status::kNotABtrieveFile},
      {"JobMisc.Dat", "a data page of another type", kPage23 + 4, {'V'}, status::kNotABtrieveFile},
      {"JobMisc.Dat",
       "an entry pointing at another page",
       kEntry23,
       {38},
       status::kNotABtrieveFile},
      {"JobMisc.Dat", "an entry of another type", kEntry23 + 4, {'V'}, status::kNotABtrieveFile},
      {"JobMisc.Dat", "an entry past the file", kEntry23 + 3, {0x40}, status::kIoError},
      {"JobMisc.Dat", "an allocation copy without its mark", 0x2003, {'Q'}, status::kIoError},
      {"ExchqChk.Dat", "the third pair's current copy unmarked", 0xA2000, {9}, status::kIoError},
      {"JobMisc.Dat", "a control record copy without its mark", 0x800, {'X'}, status::kIoError},
      // TOOLS.DAT, 2048-byte pages: a usage count of the first allocation copy (physical page
      // 8) raised, so that the stale copy looks current.
      {"TOOLS.DAT",
       "a stale allocation copy made current",
       8 * 2048 + 6,
       {0xFF, 0x7F},
       status::kIoError},
      {"JobMisc.Dat", "a fragment pointer to no page", kPage23 + 8 + 3, {0x40}, status::kIoError},
      {"JobMisc.Dat", "a fragment pointer to the next fragment", kPage23 + 8 + 4, {}, -1},
      {"JobMisc.Dat", "a key beyond any record", kKey0 + 0x14, {0xFF, 0xFF}, status::kIoError},
      {"JobMisc.Dat", "a key segment of length zero", kKey0 + 0x16, {0, 0}, status::kIoError},
      {"ExchqSS.Dat",
       "a key past the fixed record",
       0x1000 + kKey0 + 0x14,
       {0xFF, 0x07},
       status::kIoError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.what);
    std::vector<uint8_t> image = FileBytes(SamplesDir() + c.file);
    DataFile whole;
    ASSERT_EQ(ReadDataFile(Bytes(image.data(), image.size()), &whole), 0);
    // Read before the image changes: the records stay in it.
    const std::vector<std::string> whole_records = AllRecords(whole);
    if (c.bytes.empty()) {
      PutLe16(&image[c.at], static_cast<uint16_t>(Le16(&image[c.at]) + 1));
    } else {
      std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + c.at);
    }
    DataFile changed;
    int16_t s = ReadDataFile(Bytes(image.data(), image.size()), &changed);
    if (c.status >= 0) {
      EXPECT_EQ(s, c.status) << changed.note;
    } else if (s == 0) {
      EXPECT_EQ(AllRecords(changed), whole_records);
    }
    if (s != 0) {
      EXPECT_FALSE(changed.note.empty());
    }
  }
}

}  // namespace
}  // namespace vorlent::btrieve
