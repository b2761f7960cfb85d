// The index of one key: the records that the key includes, sorted by the key's ordered form
// and, among equal keys, in duplicate-chain order (else address order). Each entry holds the
// ordered key and the record's number; a second table gives each record's place, so that a
// record found by address is placed in the key's order at once.
//
// Memory: (ordered key width + 8) bytes per record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/btrieve/data_file.h"
#include "platform/btrieve/key_order.h"

namespace vorlent::btrieve {

inline constexpr uint32_t kNotIndexed = 0xFFFFFFFF;

class KeyIndex {
 public:
  KeyIndex(const DataFile& file, int key);
  // An index from stored entries (ordered key, record number), checked: each record number
  // in range and named once, as many entries as records the key includes, keys in order.
  // Empty otherwise. That each key is its record's own the stored checksum and the data
  // file's identity vouch for: checking it would cost a random read per record, more than a
  // build.
  static std::optional<KeyIndex> FromEntries(const DataFile& file, int key,
                                             std::vector<uint8_t>* entries);

  const KeyOrder& order() const { return order_; }
  size_t size() const { return count_; }
  uint32_t RecordAt(size_t rank) const;
  const uint8_t* OrderedKeyAt(size_t rank) const { return &entries_[rank * stride_]; }
  // The first rank whose key is >= (LowerBound) or > (UpperBound) the ordered form `key`.
  size_t LowerBound(const uint8_t* key) const;
  size_t UpperBound(const uint8_t* key) const;
  // The place of record `record` in this order, or kNotIndexed when the key leaves it out.
  uint32_t RankOf(uint32_t record) const { return rank_[record]; }
  // The number of different values among the included records.
  size_t DistinctValues() const;
  const std::vector<uint8_t>& Entries() const { return entries_; }
  size_t MemoryBytes() const { return entries_.capacity() + rank_.capacity() * 4; }

 private:
  struct Unsorted {};
  KeyIndex(const DataFile& file, int key, Unsorted);

  KeyOrder order_;
  size_t width_;
  size_t stride_;
  size_t count_ = 0;
  std::vector<uint8_t> entries_;  // ordered key, then the record number (4 bytes)
  std::vector<uint32_t> rank_;
};

// Empty when key `key` holds as many values as the file states for it; else a note saying
// both: a record the reader missed or took in error shows this way.
std::string ValueCountNote(const DataFile& file, int key, const KeyIndex& index);

}  // namespace vorlent::btrieve
