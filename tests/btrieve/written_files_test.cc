// Files laid out by the writer, read back through the record manager: every key type and
// flag, every page size, and record counts from none to many. Records must come out in the
// order that an independent sort of the written records gives, duplicates in insertion order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "platform/btrieve/file_writer.h"
#include "tests/btrieve/reference_order.h"
#include "tests/btrieve/session.h"
#include "tests/btrieve/temp_dir.h"

namespace vorlent::btrieve {
namespace {

KeySegment Seg(uint16_t offset, uint16_t length, KeyType type, uint16_t flags = 0, int acs = -1,
               uint8_t null_value = 0) {
  KeySegment s;
  s.offset = offset;
  s.length = length;
  s.type = type;
  s.flags = flags | (acs >= 0 ? key_flag::kAlternate : 0);
  s.acs = acs;
  s.nullValue = null_value;
  return s;
}

KeyDefinition Key(std::vector<KeySegment> segments, uint16_t key_flags = key_flag::kDuplicates) {
  KeyDefinition k;
  for (KeySegment& s : segments) s.flags |= key_flags;
  k.segments = std::move(segments);
  return k;
}

CollatingSequence Upper() {
  CollatingSequence acs;
  acs.name = "UPPER";
  for (int i = 0; i < 256; ++i)
    acs.table[i] = static_cast<uint8_t>(i >= 'a' && i <= 'z' ? i - 32 : i);
  return acs;
}

// A reversed alphabet, so that the order differs from plain bytes.
CollatingSequence Backwards() {
  CollatingSequence acs;
  acs.name = "BACKWARD";
  for (int i = 0; i < 256; ++i) acs.table[i] = static_cast<uint8_t>(255 - i);
  acs.table[0] = 0;
  return acs;
}

// Random values of each type, from small domains so that duplicates occur.
void Fill(std::mt19937& rng, const KeySegment& s, uint8_t* p) {
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  int n = s.length;
  switch (s.type) {
    case KeyType::kString:
    case KeyType::kZstring: {
      static const char kLetters[] = "aAbBcC zZ09";
      int len = pick(n + 1);
      for (int i = 0; i < n; ++i)
        p[i] = i < len ? kLetters[pick(11)] : (s.type == KeyType::kString ? ' ' : 0);
      if (s.type == KeyType::kZstring && len < n && pick(2)) {
        for (int i = len + 1; i < n; ++i) p[i] = static_cast<uint8_t>(rng());  // junk after NUL
      }
      break;
    }
    case KeyType::kLstring: {
      int len = pick(n);
      p[0] = static_cast<uint8_t>(len);
      for (int i = 1; i < n; ++i) p[i] = static_cast<uint8_t>(i <= len ? "ab\0B"[pick(4)] : rng());
      break;
    }
    case KeyType::kInteger:
    case KeyType::kAutoincrement:
    case KeyType::kUnsignedBinary: {
      int64_t v = static_cast<int64_t>(rng() % 7) - 3;
      if (pick(3) == 0) v = static_cast<int64_t>(static_cast<uint64_t>(rng()) << 32 | rng());
      for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
      break;
    }
    case KeyType::kFloat: {
      double v = (static_cast<int>(rng() % 9) - 4) * (pick(2) ? 0.5 : 1e10);
      if (pick(10) == 0) v = -0.0;
      if (n == 4) {
        float f = static_cast<float>(v);
        std::memcpy(p, &f, 4);
      } else {
        std::memcpy(p, &v, 8);
      }
      break;
    }
    case KeyType::kBfloat: {
      std::memset(p, 0, n);
      if (pick(5) == 0) break;  // zero
      p[n - 1] = static_cast<uint8_t>(126 + pick(5));
      for (int i = 0; i < n - 1; ++i) p[i] = static_cast<uint8_t>(pick(3) * 60);
      if (pick(2))
        p[n - 2] |= 0x80;
      else
        p[n - 2] &= 0x7F;
      break;
    }
    case KeyType::kDate: {
      int year = 1990 + pick(3);
      p[0] = static_cast<uint8_t>(1 + pick(3));
      p[1] = static_cast<uint8_t>(1 + pick(3));
      p[2] = static_cast<uint8_t>(year);
      p[3] = static_cast<uint8_t>(year >> 8);
      break;
    }
    case KeyType::kTime:
      for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(pick(3) * 20);
      break;
    case KeyType::kDecimal:
    case KeyType::kMoney:
      for (int i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>((pick(3) << 4) | (i == n - 1 ? 0 : pick(10)));
      p[n - 1] =
          static_cast<uint8_t>((p[n - 1] & 0xF0) | (pick(2) ? 0x0D : (pick(2) ? 0x0C : 0x0F)));
      break;
    case KeyType::kNumeric: {
      for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>('0' + pick(3));
      static const char kLast[] = "0123{ABC}JKL";
      p[n - 1] = static_cast<uint8_t>(kLast[pick(12)]);
      break;
    }
    default:
      for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng() % 3 * 100);
      break;
  }
  if ((s.flags & (key_flag::kNull | key_flag::kManual)) && pick(5) == 0) {
    std::memset(p, s.nullValue, n);
  }
}

struct Written {
  FileLayout layout;
  RecordList records;
};

// Records start with their insertion number, so they can be told apart; the keys' segments
// are filled with random values of their types.
Written Make(FileLayout layout, size_t count, unsigned seed, int max_tail = 0) {
  Written w;
  w.layout = std::move(layout);
  std::mt19937 rng(seed);
  std::vector<uint8_t> r;
  for (size_t i = 0; i < count; ++i) {
    r.assign(w.layout.recordLength, 0);
    for (size_t b = 4; b < r.size(); ++b) r[b] = static_cast<uint8_t>(rng());
    for (const KeyDefinition& k : w.layout.keys) {
      for (const KeySegment& s : k.segments) Fill(rng, s, &r[s.offset]);
    }
    uint32_t id = static_cast<uint32_t>(i);
    std::memcpy(r.data(), &id, 4);
    if (w.layout.variable && max_tail > 0) {
      int tail = static_cast<int>(rng() % (max_tail + 1));
      for (int t = 0; t < tail; ++t) r.push_back(static_cast<uint8_t>(t * 7 + i));
    }
    w.records.Add(r.data(), r.size());
  }
  return w;
}

// The insertion numbers in the order an independent sort of `w` by `key` gives.
std::vector<uint32_t> Expected(const Written& w, int key) {
  const KeyDefinition& k = w.layout.keys[key];
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < w.records.size(); ++i) {
    if (!ReferenceExcluded(k, w.records.data(i))) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return ReferenceCompare(k, w.layout.collatingSequences, w.records.data(a), w.records.data(b)) <
           0;
  });
  return order;
}

// Writes `w`, opens it and checks every key forwards and backwards, and every record's bytes.
void CheckAllKeys(const Written& w, const WriteOptions& options = {}) {
  TempDir dir;
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(WriteDataFile(w.layout, w.records, &image, &error, options)) << error;
  ASSERT_TRUE(SaveFileAtomically(dir.File("F.DAT"), image, &error)) << error;
  RecordManager m;
  Session s(m);
  ASSERT_EQ(s.Open(dir.File("F.DAT")), 0) << m.LastOpenNote(0);
  EXPECT_EQ(m.LastOpenNote(0), "");
  for (size_t k = 0; k < w.layout.keys.size(); ++k) {
    std::vector<uint32_t> forward, backward;
    for (int16_t st = s.Call(op::kGetFirst, k); st == 0; st = s.Call(op::kGetNext, k)) {
      uint32_t id;
      std::memcpy(&id, s.record.data(), 4);
      ASSERT_LT(id, w.records.size());
      ASSERT_EQ(s.record, std::string(w.records.view(id))) << "record " << id;
      forward.push_back(id);
    }
    for (int16_t st = s.Call(op::kGetLast, k); st == 0; st = s.Call(op::kGetPrevious, k)) {
      uint32_t id;
      std::memcpy(&id, s.record.data(), 4);
      backward.push_back(id);
    }
    std::reverse(backward.begin(), backward.end());
    std::vector<uint32_t> expected = Expected(w, static_cast<int>(k));
    EXPECT_EQ(forward, expected) << "key " << k;
    EXPECT_EQ(backward, expected) << "key " << k;
  }
}

FileLayout Layout(uint16_t page_size, uint16_t record_length, std::vector<KeyDefinition> keys,
                  std::vector<CollatingSequence> acs = {}, bool variable = false) {
  FileLayout l;
  l.pageSize = page_size;
  l.recordLength = record_length;
  l.keys = std::move(keys);
  l.collatingSequences = std::move(acs);
  l.variable = variable;
  return l;
}

TEST(WrittenFiles, EveryKeyTypeInEveryPageSize) {
  using T = KeyType;
  for (uint16_t ps = 512; ps <= 4096; ps += 512) {
    std::vector<KeyDefinition> keys = {
        Key({Seg(4, 6, T::kString)}),         Key({Seg(10, 6, T::kZstring)}),
        Key({Seg(16, 5, T::kLstring)}),       Key({Seg(21, 1, T::kInteger)}),
        Key({Seg(22, 2, T::kInteger)}),       Key({Seg(24, 4, T::kInteger)}),
        Key({Seg(28, 8, T::kInteger)}),       Key({Seg(36, 3, T::kUnsignedBinary)}),
        Key({Seg(39, 4, T::kAutoincrement)}), Key({Seg(43, 4, T::kFloat)}),
        Key({Seg(47, 8, T::kFloat)}),         Key({Seg(55, 4, T::kBfloat)}),
        Key({Seg(59, 8, T::kBfloat)}),        Key({Seg(67, 4, T::kDate)}),
        Key({Seg(71, 4, T::kTime)}),          Key({Seg(75, 4, T::kDecimal)}),
        Key({Seg(79, 3, T::kMoney)}),         Key({Seg(82, 4, T::kNumeric)}),
        Key({Seg(86, 2, T::kLogical)}),       Key({Seg(88, 2, T::kOldBinary)}),
    };
    // Small pages hold fewer key definitions: the first keys only.
    size_t fit = (ps - 0x110) / 32;
    if (keys.size() > fit) keys.resize(fit);
    SCOPED_TRACE(ps);
    CheckAllKeys(Make(Layout(ps, 100, keys), 400, ps));
  }
}

// Gives every record, after its keys, runs the compression makes repeat items of: blanks,
// then zeros right after them (an empty literal item between two runs), then a run at the
// very end.
Written Compressible(Written w) {
  w.layout.compressed = true;
  const uint32_t from = w.layout.KeyExtent();
  for (size_t i = 0; i < w.records.size(); ++i) {
    uint8_t* r = w.records.mutable_data(i);
    size_t n = w.records.length(i);
    for (size_t b = from; b < n; ++b) {
      size_t at = b - from;
      if (at < 20)
        r[b] = ' ';
      else if (at < 30)
        r[b] = 0;
      else if (n - b <= 6 && i % 2)
        r[b] = 'z';
    }
  }
  return w;
}

// Compressed files: each record's run-length image in variable pages, keys taken from the
// decoded record, in every page size and with records from a few bytes to several pages.
TEST(WrittenFiles, CompressedRecordsOfEveryKeyTypeInEveryPageSize) {
  using T = KeyType;
  for (uint16_t ps = 512; ps <= 4096; ps += 512) {
    std::vector<KeyDefinition> keys = {
        Key({Seg(4, 6, T::kString)}),   Key({Seg(10, 6, T::kZstring, 0, -1)}, 0),
        Key({Seg(16, 5, T::kLstring)}), Key({Seg(21, 2, T::kInteger), Seg(23, 8, T::kFloat)}),
        Key({Seg(31, 4, T::kDate)}),    Key({Seg(35, 3, T::kUnsignedBinary)}),
    };
    SCOPED_TRACE(ps);
    FileLayout l = Layout(ps, 40, keys, {}, true);
    Written w = Compressible(Make(l, 300, ps, 3 * ps));
    // the unique key needs unique values: the insertion number
    for (size_t i = 0; i < w.records.size(); ++i) {
      std::string name = "r" + std::to_string(i);
      std::memset(w.records.mutable_data(i) + 10, 0, 6);
      std::memcpy(w.records.mutable_data(i) + 10, name.data(), name.size());
    }
    CheckAllKeys(w);
  }
}

TEST(WrittenFiles, SegmentedDescendingCaseAndCollatingSequences) {
  using T = KeyType;
  std::vector<KeyDefinition> keys = {
      // text ascending, then a number descending
      Key({Seg(4, 6, T::kString), Seg(10, 2, T::kInteger, key_flag::kDescending)}),
      Key({Seg(12, 6, T::kZstring, key_flag::kCaseInsensitive)}),
      Key({Seg(12, 6, T::kZstring, key_flag::kDescending | key_flag::kCaseInsensitive)}),
      Key({Seg(4, 6, T::kString, 0, 0)}),  // UPPER
      Key({Seg(18, 5, T::kLstring, 0, 1), Seg(23, 4, T::kDate, key_flag::kDescending)}),
      Key({Seg(27, 4, T::kFloat, key_flag::kDescending), Seg(4, 6, T::kString, 0, 1)}),
  };
  CheckAllKeys(Make(Layout(1024, 40, keys, {Upper(), Backwards()}), 500, 7));
}

TEST(WrittenFiles, NullAndManualKeysLeaveRecordsOut) {
  using T = KeyType;
  std::vector<KeyDefinition> keys = {
      Key({Seg(4, 4, T::kString, 0, -1, ' ')}, key_flag::kDuplicates | key_flag::kNull),
      Key({Seg(8, 2, T::kInteger, 0, -1, 0), Seg(10, 3, T::kString, 0, -1, 0)},
          key_flag::kDuplicates | key_flag::kNull),
      Key({Seg(8, 2, T::kInteger, 0, -1, 0), Seg(10, 3, T::kString, 0, -1, 0)},
          key_flag::kDuplicates | key_flag::kManual),
  };
  Written w = Make(Layout(512, 20, keys), 300, 11);
  for (int k = 0; k < 3; ++k) {
    EXPECT_LT(Expected(w, k).size(), w.records.size()) << "no record was left out of key " << k;
  }
  CheckAllKeys(w);
}

// Chains, not slot order, give the order of duplicates: the records are stored back to front.
TEST(WrittenFiles, DuplicatesComeInInsertionOrderWhereverTheyAreStored) {
  std::vector<KeyDefinition> keys = {Key({Seg(4, 1, KeyType::kUnsignedBinary)})};
  Written w = Make(Layout(512, 8, keys), 200, 3);
  WriteOptions reversed;
  for (uint32_t i = 200; i-- > 0;) reversed.placement.push_back(i);
  CheckAllKeys(w, reversed);
}

TEST(WrittenFiles, VariableLengthRecordsAcrossPages) {
  std::vector<KeyDefinition> keys = {Key({Seg(4, 4, KeyType::kInteger)})};
  for (uint16_t ps : {512, 4096}) {
    CheckAllKeys(Make(Layout(ps, 12, keys, {}, true), 150, ps, 3 * ps));
  }
}

TEST(WrittenFiles, NoneOneAndManyRecords) {
  std::vector<KeyDefinition> keys = {Key({Seg(4, 4, KeyType::kInteger)}),
                                     Key({Seg(8, 20, KeyType::kString)})};
  CheckAllKeys(Make(Layout(4096, 128, keys), 0, 1));
  CheckAllKeys(Make(Layout(4096, 128, keys), 1, 1));
  // At 512 bytes a page this many records need more than 30 allocation-table pairs, so the
  // file has the gap in front of the 31st.
  CheckAllKeys(Make(Layout(512, 128, keys), 100000, 5));
}

// Layouts whose slot cannot fit a page are refused with a reason, never written.
TEST(WrittenFiles, LayoutsThatDoNotFitAreRefused) {
  std::vector<KeyDefinition> none;
  std::vector<KeyDefinition> duplicates = {Key({Seg(0, 4, KeyType::kInteger)})};
  struct Case {
    const char* what;
    FileLayout layout;
  } cases[] = {
      {"longer than the page", Layout(512, 600, none)},
      {"the slot's count and pointers tip it over", Layout(512, 500, duplicates, {}, true)},
      {"a length whose slot wraps 16 bits", Layout(4096, 65534, none)},
      {"the longest length, variable", Layout(4096, 65535, none, {}, true)},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_FALSE(WriteDataFile(c.layout, RecordList(), &image, &error)) << c.what;
    EXPECT_EQ(error, "the record does not fit the page size") << c.what;
  }
}

}  // namespace
}  // namespace vorlent::btrieve
