// The index of one key: the records that the key includes, sorted by the key's ordered form
// and, among equal keys, in duplicate-chain order (else address order). Each entry holds the
// ordered key and the record's number. A record found by address is placed in the key's
// order by a search for its key and number, since equal keys come in record order; only a key
// whose duplicates follow their chains has a table of each record's place instead.
//
// Memory: (ordered key width + 4) bytes per record (+ 4 for chained duplicates), and an 8-byte
// prefix of every 16th key (with every 64th of those again as a top level), in the index's own
// buffers after a build or in a cache file's mapping, which the caller keeps alive as long as
// the index.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/btrieve/data_file.h"
#include "platform/btrieve/key_order.h"

namespace vorlent::btrieve {

inline constexpr uint32_t kNotIndexed = 0xFFFFFFFF;

class KeyIndex {
 public:
  KeyIndex(const DataFile& file, int key);
  KeyIndex(KeyIndex&&) = default;
  KeyIndex& operator=(KeyIndex&&) = default;
  // An index over stored entries (ordered key, record number), places (one per record for
  // chained duplicates, else none) and samples: empty when their sizes do not fit the file. Their
  // contents the cache file's checksum and the data file's identity vouch for; since a checksum
  // finds damage, not forgery, every record number and place read from them is still checked where
  // it is used (RecordAt's and RankOf's callers), so that a forged file can give a wrong order but
  // never a read outside the file.
  static std::optional<KeyIndex> Over(const DataFile& file, int key,
                                      std::span<const uint8_t> entries,
                                      std::span<const uint32_t> ranks,
                                      std::span<const uint8_t> samples);

  const KeyOrder& order() const { return order_; }
  size_t size() const { return count_; }
  uint32_t RecordAt(size_t rank) const;
  const uint8_t* OrderedKeyAt(size_t rank) const { return entries_.data() + rank * stride_; }
  // The first rank whose key is >= (LowerBound) or > (UpperBound) the ordered form `key`.
  size_t LowerBound(const uint8_t* key) const;
  size_t UpperBound(const uint8_t* key) const;
  // The place of record `record`, whose ordered key is `ordered`, in this order, or
  // kNotIndexed when the key leaves it out.
  uint32_t RankOf(uint32_t record, const uint8_t* ordered) const;
  // Whether places are kept in a table: duplicates that follow their chains are not in record
  // order, so a search cannot find a record among them.
  static bool KeepsPlaces(const KeyDefinition& key) { return key.linkedDuplicates(); }
  // The number of different values among the included records.
  size_t DistinctValues() const;
  std::span<const uint8_t> Entries() const { return entries_; }
  std::span<const uint32_t> Ranks() const { return ranks_; }
  // The first 8 bytes of the ordered key (as a big-endian number, zeros after a shorter key)
  // of every kSampleEvery-th entry, and of every kTopEvery-th of those. A search narrows the
  // place down through them, in a few lines of memory, to kSampleEvery entries whose lines are
  // all asked for at once, instead of waiting for a line a step.
  static constexpr size_t kSampleEvery = 16;
  static constexpr size_t kTopEvery = 64;
  std::span<const uint8_t> Samples() const {
    return {reinterpret_cast<const uint8_t*>(samples_.data()), samples_.size_bytes()};
  }
  static size_t SampleBytes(size_t entries, size_t /*width*/) {
    return (entries + kSampleEvery - 1) / kSampleEvery * 8;
  }
  // What the index holds in its own buffers (none when it lies in a cache file's mapping).
  size_t MemoryBytes() const {
    // (the places are empty for most keys)
    return ownEntries_.capacity() + ownRanks_.capacity() * 4 + ownSamples_.capacity() * 8 +
           top_.capacity() * 8;
  }

 private:
  struct Unsorted {};
  KeyIndex(const DataFile& file, int key, Unsorted);

  KeyOrder order_;
  size_t width_;
  size_t stride_;
  size_t count_ = 0;
  std::span<const uint8_t> entries_;  // ordered key, then the record number (4 bytes)
  std::span<const uint32_t> ranks_;
  std::span<const uint64_t> samples_;
  std::vector<uint8_t> ownEntries_;
  std::vector<uint32_t> ownRanks_;
  std::vector<uint64_t> ownSamples_;
  std::vector<uint64_t> top_;  // every kTopEvery-th sample, made at once: a few KiB
  void MakeTop();
  // The first rank whose key is >= the ordered form `key` (or > it, when `after`).
  size_t Bound(const uint8_t* key, bool after) const;
};

// Empty when key `key` holds as many values as the file states for it; else a note saying
// both: a record the reader missed or took in error shows this way.
std::string ValueCountNote(const DataFile& file, int key, const KeyIndex& index);

}  // namespace vorlent::btrieve
