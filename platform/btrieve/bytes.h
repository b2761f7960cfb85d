// Little-endian and word-swapped integers in a Btrieve file, and a bounds-checked view of
// bytes: every read of file contents goes through Bytes, so no offset can leave the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vorlent::btrieve {

inline uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// The high word first, each word little-endian: how Btrieve stores counts and record addresses.
inline uint32_t WordSwapped32(const uint8_t* p) {
  return (static_cast<uint32_t>(Le16(p)) << 16) | Le16(p + 2);
}
inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  PutLe16(p, static_cast<uint16_t>(v));
  PutLe16(p + 2, static_cast<uint16_t>(v >> 16));
}
inline void PutWordSwapped32(uint8_t* p, uint32_t v) {
  PutLe16(p, static_cast<uint16_t>(v >> 16));
  PutLe16(p + 2, static_cast<uint16_t>(v));
}

// A 6.x page reference: byte 0 the high byte of the page number, byte 1 a type code, bytes
// 2..3 the low 16 bits.
inline constexpr uint32_t kNoPage = 0xFFFFFF;
inline uint32_t PageRefNumber(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[3]) << 8) | p[2];
}
inline void PutPageRef(uint8_t* p, uint32_t page, uint8_t type) {
  p[0] = static_cast<uint8_t>(page >> 16);
  p[1] = type;
  p[2] = static_cast<uint8_t>(page);
  p[3] = static_cast<uint8_t>(page >> 8);
}

// A variable-part pointer: [high][low][middle][fragment] in old and 6.x files; in 8.x files
// 6 bytes, the page (32-bit, all ones for none) then the fragment (16-bit). kNoPage stands for
// "none" in both.
struct FragmentRef {
  uint32_t page;
  uint16_t fragment;
};
inline FragmentRef ReadFragmentRef(const uint8_t* p) {
  return {(static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[2]) << 8) | p[1], p[3]};
}
inline FragmentRef ReadFragmentRef8(const uint8_t* p) {
  uint32_t page = Le32(p);
  return {page == 0xFFFFFFFF ? kNoPage : page, Le16(p + 4)};
}
inline void PutFragmentRef(uint8_t* p, FragmentRef r) {
  p[0] = static_cast<uint8_t>(r.page >> 16);
  p[1] = static_cast<uint8_t>(r.page);
  p[2] = static_cast<uint8_t>(r.page >> 8);
  p[3] = static_cast<uint8_t>(r.fragment);
}

// Read-only bytes with checked access. At() answers null for a range outside the view.
class Bytes {
 public:
  Bytes() = default;
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t size() const { return size_; }
  const uint8_t* data() const { return data_; }
  bool Has(uint64_t offset, uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  const uint8_t* At(uint64_t offset, uint64_t length) const {
    return Has(offset, length) ? data_ + offset : nullptr;
  }
  Bytes Sub(uint64_t offset, uint64_t length) const {
    return Has(offset, length) ? Bytes(data_ + offset, length) : Bytes();
  }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace vorlent::btrieve
