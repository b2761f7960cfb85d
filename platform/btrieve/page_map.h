// Where the pages of a file lie. Old files address pages physically: page N at N * page size.
// New files address them logically through the page allocation table (PAT): pairs of PAT
// pages, one pair per pageSize/4 physical pages, each copy mapping pageSize/4 - 2 logical
// pages; the copy with the larger usage count is current, so stale shadow copies of changed
// pages are never seen. Btrieve 6 may leave gaps or stray pages before a pair (4096 bytes
// before the 31st pair, junk pages in some shipped files), so each pair is searched for from
// where it should be, forward in 512-byte steps, and the physical pages of its region are
// placed relative to where it was found.
//
// 8.x and 9.x files keep their pairs at fixed places (after the two control-record copies and
// two empty copies' worth of bytes, then every R pages) with 6-byte entries, and every page
// they map names itself and its type in its 8-byte header: a page that does not is refused,
// since it is damaged, encrypted or of a layout not known.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/btrieve/bytes.h"
#include "platform/btrieve/file_layout.h"

namespace vorlent::btrieve {

inline constexpr uint8_t kPageData = 'D';
inline constexpr uint8_t kPageVariable = 'V';
inline constexpr uint8_t kPageAcs = 'A';
inline constexpr uint8_t kPageFree = 0;
inline constexpr uint8_t kPageFreed = 'E';
// Index pages of key k have type 0x80 + k (in 8.x files 0x8000 + k).
inline constexpr uint8_t kPageIndex = 0x80;

class PageMap {
 public:
  // Reads the table (new format); an old file needs no table.
  int16_t Build(Bytes image, const FileLayout& layout, std::string* note);

  // The bytes of page `page` (logical in new files, physical in old ones), or an empty view
  // when it is not in use or lies outside the file.
  Bytes Page(uint32_t page) const {
    if (!logical_) {
      if (page >= limit_) return Bytes();
      return image_.Sub(static_cast<uint64_t>(page) * page_size_, page_size_);
    }
    if (page >= offsets_.size() || offsets_[page] == kNoPlace) return Bytes();
    return Bytes(image_.data() + uint64_t{offsets_[page]} * kPlaceUnit, page_size_);
  }
  // The type the table gives a logical page (new format only; kPageFree when none).
  uint8_t Type(uint32_t logical) const {
    return logical < types_.size() ? types_[logical] : kPageFree;
  }
  // One past the highest logical page the table maps (new), or the page count (old).
  uint32_t PageLimit() const { return limit_; }
  size_t MemoryBytes() const {
    return pair_offsets_.capacity() * 8 + physical_.capacity() * 4 + types_.capacity() +
           offsets_.capacity() * 4;
  }

 private:
  uint64_t PhysicalOffset(uint32_t physical) const;
  int16_t BuildV8(const FileLayout& layout, std::string* note);
  void Map(uint32_t logical, uint32_t physical, uint8_t type);
  // Where each logical page lies, worked out once: a record read then costs one look-up.
  void PlaceLogicalPages();

  Bytes image_;
  uint32_t page_size_ = 0;
  bool logical_ = false;
  bool plain_offsets_ = false;  // 8.x: physical page p at p * page size
  uint32_t limit_ = 0;
  std::vector<uint64_t> pair_offsets_;  // file offset of each PAT pair that was found
  std::vector<uint32_t> physical_;      // by logical page; kNoPage when unmapped
  std::vector<uint8_t> types_;
  // By logical page: its file offset in kPlaceUnit steps, kNoPlace for none. Four bytes a
  // page: a file of a million records keeps about 32,000 of them.
  static constexpr uint64_t kPlaceUnit = 512;
  static constexpr uint32_t kNoPlace = UINT32_MAX;
  std::vector<uint32_t> offsets_;
};

}  // namespace vorlent::btrieve
