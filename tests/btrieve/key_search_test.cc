// Searches in a key's index find the same place as a scan of every entry would, wherever the
// place falls among the samples a search looks at first: before the first, on a sample, just
// after one, in long runs of equal keys across samples, after the last.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/btrieve/key_index.h"
#include "tests/btrieve/read_image.h"
#include "tests/btrieve/test_files.h"

namespace vorlent::btrieve {
namespace {

size_t ScanBound(const KeyIndex& index, const uint8_t* key, bool after) {
  const size_t width = static_cast<size_t>(index.order().width());
  size_t r = 0;
  while (r < index.size()) {
    int c = std::memcmp(index.OrderedKeyAt(r), key, width);
    if (after ? c > 0 : c >= 0) break;
    ++r;
  }
  return r;
}

TEST(KeySearch, BoundsMatchAScanOfEveryEntry) {
  // Counts around the sample spacing, and values with runs far longer than it.
  for (int count : {0, 1, 127, 128, 129, 300, 1000}) {
    for (int spread : {3, 61, 5000}) {
      SCOPED_TRACE(testing::Message() << count << " records, " << spread << " values");
      std::vector<int32_t> numbers;
      for (int i = 0; i < count; ++i) numbers.push_back((i * 37) % spread - spread / 2);
      NumbersFile file(numbers);
      DataFile data;
      ASSERT_EQ(ReadDataFile(Bytes(file.image.data(), file.image.size()), &data), 0);
      KeyIndex built(data, 0);
      auto stored = KeyIndex::Over(data, 0, built.Entries(), built.Ranks(), built.Samples());
      ASSERT_TRUE(stored.has_value());
      // Key 0 keeps its chained duplicates' places in a table, key 1 (unique) finds them.
      for (int k : {0, 1}) {
        KeyIndex index(data, k);
        EXPECT_EQ(index.Ranks().size(), k == 0 ? data.RecordCount() : 0u);
        for (size_t rank = 0; rank < index.size(); ++rank) {
          EXPECT_EQ(index.RankOf(index.RecordAt(rank), index.OrderedKeyAt(rank)), rank);
        }
        if (k == 1 && index.size() > 1) {
          EXPECT_EQ(index.RankOf(index.RecordAt(0), index.OrderedKeyAt(1)), kNotIndexed);
          EXPECT_EQ(index.RankOf(1u << 30, index.OrderedKeyAt(0)), kNotIndexed);
        }
      }
      for (int32_t v = -spread / 2 - 2; v <= spread / 2 + 2; v += spread > 100 ? 37 : 1) {
        uint8_t key[64];
        built.order().FromValue(reinterpret_cast<const uint8_t*>(&v), key);
        for (const KeyIndex* index : {&built, &*stored}) {
          EXPECT_EQ(index->LowerBound(key), ScanBound(*index, key, false)) << v;
          EXPECT_EQ(index->UpperBound(key), ScanBound(*index, key, true)) << v;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vorlent::btrieve
