// Building a key's index: the ordered form of every included record's key, sorted once.
#include "platform/btrieve/key_index.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/btrieve/huge_pages.h"
#include "platform/btrieve/run_together.h"

namespace vorlent::btrieve {
namespace {

struct SortItem {
  uint64_t prefix;  // the first 8 bytes of the ordered key, big-endian
  uint32_t tie;     // place in the duplicate chain
  uint32_t record;
};

uint64_t Prefix(const uint8_t* key, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v = (v << 8) | (i < width ? key[i] : 0);
  return v;
}

// Below this many entries one thread sorts faster than several start.
constexpr size_t kParallelSortItems = 1 << 17;

// Sorts in parts on several threads, then merges neighbouring parts pairwise, each merge of
// a round on its own thread. The order is total (the record number breaks every tie), so the
// result is the one a single sort gives.
template <typename Less>
void SortItems(std::vector<SortItem>* items, Less less) {
  const size_t parts = items->size() < kParallelSortItems ? 1 : UsefulThreads(8);
  if (parts <= 1) {
    std::sort(items->begin(), items->end(), less);
    return;
  }
  std::vector<size_t> bounds;
  for (size_t p = 0; p <= parts; ++p) bounds.push_back(items->size() * p / parts);
  auto at = [items](size_t i) { return items->begin() + static_cast<ptrdiff_t>(i); };
  std::vector<std::function<void()>> jobs;
  for (size_t p = 0; p < parts; ++p) {
    jobs.push_back([=] { std::sort(at(bounds[p]), at(bounds[p + 1]), less); });
  }
  RunTogether(jobs);
  for (size_t step = 1; step < parts; step *= 2) {
    jobs.clear();
    for (size_t p = 0; p + step < parts; p += 2 * step) {
      const size_t first = bounds[p], middle = bounds[p + step];
      const size_t last = bounds[std::min(p + 2 * step, parts)];
      jobs.push_back([=] { std::inplace_merge(at(first), at(middle), at(last), less); });
    }
    RunTogether(jobs);
  }
}

}  // namespace

KeyIndex::KeyIndex(const DataFile& file, int key)
    : order_(file.layout.keys[key], file.layout.collatingSequences),
      width_(order_.width()),
      stride_(width_ + 4) {
  const size_t n = file.RecordCount();
  const std::vector<uint32_t>* chain =
      static_cast<size_t>(key) < file.chainPlace.size() && !file.chainPlace[key].empty()
          ? &file.chainPlace[key]
          : nullptr;
  std::vector<uint8_t> keys(n * width_);
  std::vector<SortItem> items;
  items.reserve(n);
  // A record that no longer reads (its file shrank under the mapping) keys as zeros; the
  // caller finds the mapping damaged and drops the index.
  std::vector<uint8_t> zeros(file.layout.KeyExtent());
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* record = file.KeyPart(i, nullptr);
    if (record == nullptr) record = zeros.data();
    uint8_t* k = &keys[i * width_];
    order_.FromRecord(record, k);
    if (order_.Excluded(record)) continue;
    items.push_back({Prefix(k, width_), chain ? (*chain)[i] : 0, static_cast<uint32_t>(i)});
  }
  const uint8_t* base = keys.data();
  const size_t width = width_;
  SortItems(&items, [base, width](const SortItem& a, const SortItem& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (width > 8) {
      int c = std::memcmp(base + a.record * width + 8, base + b.record * width + 8, width - 8);
      if (c != 0) return c < 0;
    }
    if (a.tie != b.tie) return a.tie < b.tie;
    return a.record < b.record;
  });
  count_ = items.size();
  ownEntries_.reserve(count_ * stride_);
  const bool places = KeepsPlaces(file.layout.keys[key]);
  if (places) ownRanks_.reserve(n);
  AdviseHugePages(ownEntries_.data(), ownEntries_.capacity());
  AdviseHugePages(ownRanks_.data(), ownRanks_.capacity() * sizeof(uint32_t));
  ownEntries_.resize(count_ * stride_);
  if (places) ownRanks_.assign(n, kNotIndexed);
  for (size_t r = 0; r < count_; ++r) {
    uint8_t* e = &ownEntries_[r * stride_];
    std::memcpy(e, base + items[r].record * width_, width_);
    std::memcpy(e + width_, &items[r].record, 4);
    if (places) ownRanks_[items[r].record] = static_cast<uint32_t>(r);
  }
  for (size_t r = 0; r < count_; r += kSampleEvery) {
    ownSamples_.push_back(Prefix(&ownEntries_[r * stride_], width_));
  }
  entries_ = ownEntries_;
  ranks_ = ownRanks_;
  samples_ = ownSamples_;
  MakeTop();
}

void KeyIndex::MakeTop() {
  top_.clear();
  for (size_t j = 0; j < samples_.size(); j += kTopEvery) top_.push_back(samples_[j]);
}

KeyIndex::KeyIndex(const DataFile& file, int key, Unsorted)
    : order_(file.layout.keys[key], file.layout.collatingSequences),
      width_(order_.width()),
      stride_(width_ + 4) {}

std::optional<KeyIndex> KeyIndex::Over(const DataFile& file, int key,
                                       std::span<const uint8_t> entries,
                                       std::span<const uint32_t> ranks,
                                       std::span<const uint8_t> samples) {
  KeyIndex index(file, key, Unsorted{});
  const size_t places = KeepsPlaces(file.layout.keys[key]) ? file.RecordCount() : 0;
  if (entries.size() % index.stride_ != 0 || ranks.size() != places ||
      entries.size() / index.stride_ > file.RecordCount() ||
      samples.size() != SampleBytes(entries.size() / index.stride_, index.width_)) {
    return std::nullopt;
  }
  index.count_ = entries.size() / index.stride_;
  index.entries_ = entries;
  index.ranks_ = ranks;
  // Samples lie on a multiple of 8 of a page-aligned mapping, or in a vector.
  if (reinterpret_cast<uintptr_t>(samples.data()) % alignof(uint64_t) != 0) return std::nullopt;
  index.samples_ = {reinterpret_cast<const uint64_t*>(samples.data()), samples.size() / 8};
  index.MakeTop();
  return index;
}

uint32_t KeyIndex::RecordAt(size_t rank) const {
  uint32_t record;
  std::memcpy(&record, entries_.data() + rank * stride_ + width_, 4);
  return record;
}

size_t KeyIndex::DistinctValues() const {
  size_t n = 0;
  for (size_t r = 0; r < count_; ++r) {
    if (r == 0 || std::memcmp(OrderedKeyAt(r - 1), OrderedKeyAt(r), width_) != 0) ++n;
  }
  return n;
}

std::string ValueCountNote(const DataFile& file, int key, const KeyIndex& index) {
  uint32_t stated = file.layout.keys[key].segments[0].uniqueValues;
  size_t read = index.DistinctValues();
  if (stated == read) return "";
  return "key " + std::to_string(key) + " holds " + std::to_string(read) +
         " values, but the file says " + std::to_string(stated);
}

namespace {

// The first index in [lo, hi) of `v` whose value is not below `p` (when `above`: above `p`).
size_t FirstFrom(const uint64_t* v, size_t lo, size_t hi, uint64_t p, bool above) {
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (above ? v[mid] <= p : v[mid] < p) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

void PrefetchRange(const uint8_t* from, size_t bytes) {
  for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(from + at);
  if (bytes > 0) __builtin_prefetch(from + bytes - 1);
}

}  // namespace

size_t KeyIndex::Bound(const uint8_t* key, bool after) const {
  // Samples whose prefix is below the key's are entries before the place; those above, after
  // it; equal prefixes tell nothing. The place lies after the last sample below and at or
  // before the first sample above.
  const uint64_t p = Prefix(key, width_);
  const size_t samples = samples_.size();
  size_t first = 0, last = count_;
  if (samples > 0) {
    // Through the top first: every kTopEvery-th sample.
    const size_t top_below = FirstFrom(top_.data(), 0, top_.size(), p, false);
    const size_t top_above = FirstFrom(top_.data(), top_below, top_.size(), p, true);
    const size_t lo = top_below == 0 ? 0 : (top_below - 1) * kTopEvery;
    const size_t hi = std::min(samples, top_above * kTopEvery + 1);
    PrefetchRange(reinterpret_cast<const uint8_t*>(samples_.data() + lo),
                  std::min<size_t>(hi - lo, 2 * kTopEvery) * 8);
    const size_t below = FirstFrom(samples_.data(), lo, hi, p, false);
    const size_t above = FirstFrom(samples_.data(), below, hi, p, true);
    first = below == 0 ? 0 : (below - 1) * kSampleEvery + 1;
    last = std::min(count_, above * kSampleEvery);
  }
  if (last - first <= 2 * kSampleEvery)
    PrefetchRange(OrderedKeyAt(first), (last - first) * stride_);
  while (first < last) {
    size_t mid = first + (last - first) / 2;
    int c = std::memcmp(OrderedKeyAt(mid), key, width_);
    if (after ? c <= 0 : c < 0) {
      first = mid + 1;
    } else {
      last = mid;
    }
  }
  return first;
}

size_t KeyIndex::LowerBound(const uint8_t* key) const {
  return Bound(key, false);
}

size_t KeyIndex::UpperBound(const uint8_t* key) const {
  return Bound(key, true);
}

uint32_t KeyIndex::RankOf(uint32_t record, const uint8_t* ordered) const {
  if (!ranks_.empty()) return record < ranks_.size() ? ranks_[record] : kNotIndexed;
  // Among the equal keys, in record order.
  size_t first = LowerBound(ordered), last = UpperBound(ordered);
  while (first < last) {
    size_t mid = first + (last - first) / 2;
    if (RecordAt(mid) < record) {
      first = mid + 1;
    } else {
      last = mid;
    }
  }
  return first < count_ && RecordAt(first) == record &&
                 std::memcmp(OrderedKeyAt(first), ordered, width_) == 0
             ? static_cast<uint32_t>(first)
             : kNotIndexed;
}

}  // namespace vorlent::btrieve
