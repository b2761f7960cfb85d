// An old-format (Btrieve 5) file laid out by hand: a segmented key with the file's collating
// sequence and linked duplicates, variable parts in fragments with and without links, a
// deleted slot on the free list, an unused slot and an index page that must not be read.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/btrieve/bytes.h"
#include "tests/btrieve/session.h"
#include "tests/btrieve/temp_dir.h"

namespace vorlent::btrieve {
namespace {

constexpr uint32_t kPage = 512;
constexpr uint32_t kSlot = 22;  // 10 fixed bytes, a variable pointer, one duplicate pair
constexpr uint32_t kDataPage = 3, kVariablePage = 4;

uint32_t Address(int slot) {
  return kDataPage * kPage + 6 + slot * kSlot;
}

struct OldFile {
  std::vector<uint8_t> image = std::vector<uint8_t>(5 * kPage, 0);

  OldFile() {
    uint8_t* f = image.data();
    f[7] = 5;
    PutLe16(f + 0x08, kPage);
    PutWordSwapped32(f + 0x10, Address(2));  // free list: slot 2 only
    PutLe16(f + 0x14, 2);
    PutLe16(f + 0x16, 10);
    PutLe16(f + 0x18, kSlot);
    PutWordSwapped32(f + 0x1A, 4);
    PutWordSwapped32(f + 0x26, 5);
    f[0x38] = 0xFF;
    PutLe16(f + 0x106, 1);
    // key 0: text (offset 0, 4 bytes, collating sequence) + integer (offset 4, 2 bytes)
    Segment(0x110, 0x0131, 0, 4, 0, 14);
    Segment(0x110 + 30, 0x0101, 4, 2, 1, 14);
    PutWordSwapped32(f + 0x110 + 4, 3);  // distinct values: AAAA+7, BBBB+1, CCCC+3
    // key 1: unsigned (offset 6, 4 bytes)
    Segment(0x110 + 60, 0x0100, 6, 4, 14, 0);
    PutWordSwapped32(f + 0x110 + 60 + 4, 4);
    // page 1: the collating sequence, reversing the byte order
    uint8_t* acs = image.data() + kPage;
    const uint8_t head[7] = {0, 0, 1, 0, 0, 0, 0xAC};
    std::memcpy(acs, head, 7);
    std::memcpy(acs + 7, "REVERSE ", 8);
    for (int i = 0; i < 256; ++i) acs[15 + i] = static_cast<uint8_t>(255 - i);
    // page 2: an index page, no data bit, full of bytes that look like records
    std::memset(image.data() + 2 * kPage + 6, 0x41, kPage - 6);
    // page 3: data
    uint8_t* d = image.data() + kDataPage * kPage;
    PutWordSwapped32(d, kDataPage);
    d[5] = 0x80;
    Record(0, "AAAA", 7, 300, {kVariablePage, 0});
    Record(1, "BBBB", 1, 2, {kVariablePage, 2});
    Record(2, "ZZZZ", 9, 9, {kNoPage, 0xFF});         // deleted
    std::memset(image.data() + Address(2), 0xFF, 4);  // end of the free list
    Record(3, "AAAA", 7, 70000, {kNoPage, 0xFF});
    Record(5, "CCCC", 3, 1, {kNoPage, 0xFF});
    Chain(3, kNoAddress, Address(0));
    Chain(0, Address(3), kNoAddress);
    Chain(1, kNoAddress, kNoAddress);
    Chain(5, kNoAddress, kNoAddress);
    // page 4: fragments. 0 (linked to 1), 1 (last), 2 (last, unlinked); then the end mark.
    uint8_t* v = image.data() + kVariablePage * kPage;
    PutWordSwapped32(v, kVariablePage);
    v[4] = 0x3B;
    PutLe32(v + 6, 0xFFFFFFFF);
    PutLe16(v + 10, 4);
    uint16_t at = 12;
    PutFragmentRef(v + at, {kVariablePage, 1});
    std::memcpy(v + at + 4, "first-", 6);
    PutLe16(v + kPage - 2, static_cast<uint16_t>(at | 0x8000));
    at = static_cast<uint16_t>(at + 10);
    std::memcpy(v + at, "second", 6);
    PutLe16(v + kPage - 4, at);
    at = static_cast<uint16_t>(at + 6);
    std::memcpy(v + at, "only", 4);
    PutLe16(v + kPage - 6, at);
    PutLe16(v + kPage - 8, static_cast<uint16_t>(at + 4));
  }

  static constexpr uint32_t kNoAddress = 0xFFFFFFFF;

  void Segment(size_t at, uint16_t flags, uint16_t offset, uint16_t length, uint8_t type,
               uint16_t duplicates) {
    uint8_t* e = image.data() + at;
    PutLe16(e + 0x08, flags);
    PutLe16(e + 0x12, duplicates);
    PutLe16(e + 0x14, offset);
    PutLe16(e + 0x16, length);
    e[0x1C] = type;
  }
  void Record(int slot, const char* text, int16_t number, uint32_t code, FragmentRef variable) {
    uint8_t* s = image.data() + Address(slot);
    std::memcpy(s, text, 4);
    PutLe16(s + 4, static_cast<uint16_t>(number));
    PutLe32(s + 6, code);
    PutFragmentRef(s + 10, variable);
  }
  void Chain(int slot, uint32_t prev, uint32_t next) {
    PutWordSwapped32(image.data() + Address(slot) + 14, prev);
    PutWordSwapped32(image.data() + Address(slot) + 18, next);
  }
};

// Writes `image` into `dir` and opens it in `s`, which must succeed without a note.
void OpenImage(const TempDir& dir, const std::vector<uint8_t>& image, RecordManager& m,
               Session& s) {
  std::ofstream(dir.File("OLD.DAT"), std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), image.size());
  ASSERT_EQ(s.Open(dir.File("OLD.DAT")), 0) << m.LastOpenNote(0);
  EXPECT_EQ(m.LastOpenNote(0), "");
}

TEST(OldFormat, RecordsKeysAndPositions) {
  TempDir dir;
  RecordManager m;
  Session s(m);
  ASSERT_NO_FATAL_FAILURE(OpenImage(dir, OldFile().image, m, s));
  struct Case {
    int key;
    std::vector<uint32_t> addresses;
  } cases[] = {
      // reversed collating sequence: CCCC, BBBB, then the two AAAA in chain order
      {0, {Address(5), Address(1), Address(3), Address(0)}},
      {1, {Address(5), Address(1), Address(0), Address(3)}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> got;
    for (int16_t st = s.Call(op::kGetFirst, c.key); st == 0; st = s.Call(op::kGetNext, c.key)) {
      got.push_back(s.Position());
      ASSERT_EQ(s.Direct(got.back(), c.key), 0);
    }
    EXPECT_EQ(got, c.addresses) << "key " << c.key;
  }
  ASSERT_EQ(s.Direct(Address(0), 1), 0);
  EXPECT_EQ(s.record.substr(10), "first-second");
  ASSERT_EQ(s.Direct(Address(1), 1), 0);
  EXPECT_EQ(s.record.substr(10), "only");
  EXPECT_EQ(s.record.size(), 14u);
  for (int slot : {2, 4}) EXPECT_EQ(s.Direct(Address(slot), 1), status::kInvalidRecordAddress);
  ASSERT_EQ(s.Call(op::kStat, 0), 0);
  EXPECT_EQ(s.data[5], 0x50);  // version 5
  EXPECT_EQ(Le32(s.data + 6), 4u);
  EXPECT_EQ(s.data[16 + 48], 0xAC);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s.data) + 16 + 48 + 1, 8), "REVERSE ");
}

// An old-format compressed file: slots of a 4-byte pointer, the in-use byte and one duplicate
// pair; stored images as run-length items in variable pages, one of them in two fragments on
// two pages (linked by bit 15 of the first's directory entry); a deleted slot on the free list.
struct OldCompressedFile {
  static constexpr uint32_t kSlotBytes = 13;
  std::vector<uint8_t> image = std::vector<uint8_t>(4 * kPage, 0);

  static uint32_t SlotAddress(int slot) { return kPage + 6 + slot * kSlotBytes; }

  OldCompressedFile() {
    uint8_t* f = image.data();
    f[7] = 5;
    PutLe16(f + 0x08, kPage);
    PutWordSwapped32(f + 0x10, SlotAddress(1));
    PutLe16(f + 0x14, 2);
    PutLe16(f + 0x18, kSlotBytes);
    PutWordSwapped32(f + 0x1A, 3);
    PutWordSwapped32(f + 0x26, 4);
    f[0x38] = 0xFD;
    PutLe16(f + 0x106, 0x000B);                   // variable, blank truncation, compressed
    Segment(f + 0x110, 0x0100, 0, 2, 14, 0);      // key 0: unsigned, unique
    Segment(f + 0x110 + 30, 0x0103, 2, 6, 0, 5);  // key 1: string, linked duplicates
    PutWordSwapped32(f + 0x110 + 4, 3);           // the values each key holds
    PutWordSwapped32(f + 0x110 + 30 + 4, 2);
    uint8_t* d = image.data() + kPage;
    PutWordSwapped32(d, 1);
    d[5] = 0x80;
    // slot 0: "alpha" record in one fragment; slot 1 deleted; slot 2 "beta" in two fragments;
    // slot 3 a second "alpha".
    Slot(0, {2, 0}, kNoAddress, SlotAddress(3));
    PutWordSwapped32(image.data() + SlotAddress(1), kNoAddress);
    Slot(2, {2, 1}, kNoAddress, kNoAddress);
    Slot(3, {2, 2}, SlotAddress(0), kNoAddress);
    // page 2: fragments 0 ("alpha" 1), 1 (first half of "beta", linked), 2 ("alpha" 3)
    uint8_t* v = image.data() + 2 * kPage;
    PutWordSwapped32(v, 2);
    PutLe32(v + 6, 0xFFFFFFFF);
    PutLe16(v + 10, 4);
    uint16_t at = 12;
    at = Fragment(v, 0, at,
                  Items(std::string_view("\x01\x00"
                                         "alpha ",
                                         8),
                        30, ' ', "end"),
                  false);
    std::vector<uint8_t> beta = Items(std::string_view("\x02\x00"
                                                       "beta  ",
                                                       8),
                                      200, '.', "tail");
    std::vector<uint8_t> head(beta.begin(), beta.begin() + 5);
    std::vector<uint8_t> rest(beta.begin() + 5, beta.end());
    head.insert(head.begin(), 4, 0);
    PutFragmentRef(head.data(), {3, 0});
    at = Fragment(v, 1, at, head, true);
    at = Fragment(v, 2, at,
                  Items(std::string_view("\x03\x00"
                                         "alpha ",
                                         8),
                        0, 0, "x"),
                  false);
    PutLe16(v + kPage - 8, at);  // end of used space
    uint8_t* w = image.data() + 3 * kPage;
    PutWordSwapped32(w, 3);
    PutLe32(w + 6, 0xFFFFFFFF);
    PutLe16(w + 10, 2);
    PutLe16(w + kPage - 4, Fragment(w, 0, 12, rest, false));
  }

  static constexpr uint32_t kNoAddress = 0xFFFFFFFF;

  // A literal item, a run and a closing literal item; without a run, one literal item.
  static std::vector<uint8_t> Items(std::string_view literal, uint16_t run, uint8_t byte,
                                    std::string_view tail) {
    std::vector<uint8_t> out;
    auto literal_item = [&out](std::string_view text) {
      out.push_back(static_cast<uint8_t>(text.size()));
      out.push_back(static_cast<uint8_t>(text.size() >> 8));
      out.insert(out.end(), text.begin(), text.end());
    };
    if (run == 0) {
      literal_item(std::string(literal) + std::string(tail));
      return out;
    }
    literal_item(literal);
    out.push_back(static_cast<uint8_t>(run));
    out.push_back(static_cast<uint8_t>(run >> 8));
    out.push_back(byte);
    literal_item(tail);
    return out;
  }
  uint16_t Fragment(uint8_t* page, int number, uint16_t at, const std::vector<uint8_t>& bytes,
                    bool linked) {
    std::memcpy(page + at, bytes.data(), bytes.size());
    PutLe16(page + kPage - 2 * (number + 1), static_cast<uint16_t>(at | (linked ? 0x8000 : 0)));
    return static_cast<uint16_t>(at + bytes.size());
  }
  static void Segment(uint8_t* e, uint16_t flags, uint16_t offset, uint16_t length, uint8_t type,
                      uint16_t duplicates) {
    PutLe16(e + 0x08, flags);
    PutLe16(e + 0x12, duplicates);
    PutLe16(e + 0x14, offset);
    PutLe16(e + 0x16, length);
    e[0x1C] = type;
  }
  void Slot(int slot, FragmentRef ref, uint32_t prev, uint32_t next) {
    uint8_t* s = image.data() + SlotAddress(slot);
    PutFragmentRef(s, ref);
    s[4] = 1;
    PutWordSwapped32(s + 5, prev);
    PutWordSwapped32(s + 9, next);
  }
};

TEST(OldFormat, CompressedRecordsDecodedFromTheirFragments) {
  TempDir dir;
  RecordManager m;
  Session s(m);
  ASSERT_NO_FATAL_FAILURE(OpenImage(dir, OldCompressedFile().image, m, s));
  const std::string alpha1 = std::string(
                                 "\x01\0"
                                 "alpha ",
                                 8) +
                             std::string(30, ' ') + "end";
  const std::string beta = std::string(
                               "\x02\0"
                               "beta  ",
                               8) +
                           std::string(200, '.') + "tail";
  const std::string alpha3 = std::string(
      "\x03\0"
      "alpha x",
      9);
  struct Case {
    int key;
    std::vector<std::string> records;
  } cases[] = {
      {0, {alpha1, beta, alpha3}}, {1, {alpha1, alpha3, beta}},  // the two "alpha " in chain order
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (int16_t st = s.Call(op::kGetFirst, c.key); st == 0; st = s.Call(op::kGetNext, c.key)) {
      got.push_back(s.record);
    }
    EXPECT_EQ(got, c.records) << "key " << c.key;
  }
  ASSERT_EQ(s.Direct(OldCompressedFile::SlotAddress(2), 0), 0);
  EXPECT_EQ(s.record, beta);
  EXPECT_EQ(s.Direct(OldCompressedFile::SlotAddress(1), 0), status::kInvalidRecordAddress);
  ASSERT_EQ(s.Call(op::kStat, 0), 0);
  EXPECT_EQ(Le16(s.data), 0) << "a compressed file states no record length";
  EXPECT_EQ(Le32(s.data + 6), 3u);
}

}  // namespace
}  // namespace vorlent::btrieve
