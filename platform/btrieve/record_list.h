// A list of records held in one buffer: what the writer takes and the utility loads.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vorlent::btrieve {

// Packs records end to end in one buffer and keeps the offset where each ends, so an empty record
// still counts.
class RecordList {
 public:
  void Add(const void* data, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // `data` must not point into this list: growth can move the bytes being copied.
    bytes_.insert(bytes_.end(), p, p + length);
    ends_.push_back(bytes_.size());
  }
  void Add(std::string_view record) { Add(record.data(), record.size()); }
  size_t size() const { return ends_.size(); }
  // The pointer holds until Add or reserve reallocates; `i` is not checked.
  const uint8_t* data(size_t i) const { return bytes_.data() + start(i); }
  uint8_t* mutable_data(size_t i) { return bytes_.data() + start(i); }
  size_t length(size_t i) const { return ends_[i] - start(i); }
  std::string_view view(size_t i) const {
    return {reinterpret_cast<const char*>(data(i)), length(i)};
  }
  void reserve(size_t records, size_t bytes) {
    ends_.reserve(records);
    bytes_.reserve(bytes);
  }

 private:
  // With ends 3 and 8, record 1 starts at 3 and is 5 bytes long.
  size_t start(size_t i) const { return i == 0 ? 0 : ends_[i - 1]; }
  std::vector<uint8_t> bytes_;
  std::vector<size_t> ends_;
};

}  // namespace vorlent::btrieve
