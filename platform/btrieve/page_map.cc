// The page allocation table of new files and the physical page grid of old ones.
#include "platform/btrieve/page_map.h"

#include <algorithm>

#include "platform/btrieve/status.h"

namespace vorlent::btrieve {
namespace {

constexpr uint32_t kSearchStep = 512;

// The 8.x page type word as the one-byte codes of 6.x; 0 for a word no page has.
uint8_t V8PageType(uint16_t word) {
  switch (word) {
    case 0x0044:
    case 0x0056:
    case 0x0041:
    case 0x0045:
      return static_cast<uint8_t>(word);
    default:
      return word >= 0x8000 && word < 0x8000 + 0x7F
                 ? static_cast<uint8_t>(kPageIndex + (word & 0x7F))
                 : 0;
  }
}

bool IsPatPage(Bytes image, uint64_t offset, uint32_t sequence) {
  const uint8_t* p = image.At(offset, 8);
  return p != nullptr && p[0] == 'P' && p[1] == 'P' && Le16(p + 2) == (sequence & 0xFFFF);
}

// A page of zero bytes only: a copy of a pair that was never written (real files with no
// records leave the second copy so).
bool IsBlankPage(Bytes image, uint64_t offset, uint32_t page_size) {
  const uint8_t* p = image.At(offset, page_size);
  if (p == nullptr) return false;
  for (uint32_t i = 0; i < page_size; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

// Which copies of the pair with `sequence` at `offset` hold a table: each copy is a table or
// was never written, and at least one is a table. 0 when it is no pair, and when the pair
// starts a page later (a blank page before a whole pair is not its first copy).
enum PairCopies : unsigned { kCopyA = 1, kCopyB = 2 };
unsigned PairAt(Bytes image, uint64_t offset, uint32_t page_size, uint32_t sequence) {
  const bool a = IsPatPage(image, offset, sequence);
  const bool b = IsPatPage(image, offset + page_size, sequence);
  if (a && b) return kCopyA | kCopyB;
  if (a && IsBlankPage(image, offset + page_size, page_size)) return kCopyA;
  if (b && IsBlankPage(image, offset, page_size) &&
      !IsPatPage(image, offset + 2ull * page_size, sequence)) {
    return kCopyB;
  }
  return 0;
}

}  // namespace

int16_t PageMap::Build(Bytes image, const FileLayout& layout, std::string* note) {
  image_ = image;
  page_size_ = layout.pageSize;
  logical_ = layout.format != FileFormat::kOld;
  if (layout.format == FileFormat::kV8) return BuildV8(layout, note);
  if (!logical_) {
    uint64_t pages_in_file = image.size() / page_size_;
    if (layout.pageCount == 0 || layout.pageCount > pages_in_file) {
      *note = "the page count does not match the file's size";
      return status::kIoError;
    }
    limit_ = layout.pageCount;
    return status::kSuccess;
  }

  const uint32_t region_pages = page_size_ / 4;  // a pair and the pages that follow it
  const uint32_t per_pair = page_size_ / 4 - 2;
  // A pair lies where it should or a little further (the gap before the 31st, stray pages):
  // never a whole region further, so the search for a pair that is not there (past the last
  // one) ends within a region instead of reading the rest of a huge or sparse file.
  const uint64_t window = static_cast<uint64_t>(region_pages) * page_size_;
  uint64_t expected = 2ull * page_size_;
  for (uint32_t n = 0;; ++n) {
    uint64_t found = UINT64_MAX;
    unsigned copies = 0;
    const uint64_t end = std::min<uint64_t>(image.size(), expected + window + 2ull * page_size_);
    for (uint64_t at = expected; at + 2ull * page_size_ <= end; at += kSearchStep) {
      copies = PairAt(image, at, page_size_, n + 1);
      if (copies != 0) {
        found = at;
        break;
      }
    }
    if (found == UINT64_MAX) break;
    pair_offsets_.push_back(found);
    expected = found + static_cast<uint64_t>(region_pages) * page_size_;

    // The copy with the larger usage count is current; one never written is never current.
    const uint8_t* a = image.At(found, page_size_);
    const uint8_t* b = image.At(found + page_size_, page_size_);
    const uint8_t* current = a;
    if (copies == kCopyB || (copies == (kCopyA | kCopyB) && Le32(b + 4) >= Le32(a + 4))) {
      current = b;
    }
    for (uint32_t i = 0; i < per_pair; ++i) {
      const uint8_t* entry = current + 8 + 4 * i;
      uint32_t logical = n * per_pair + i + 1;
      uint32_t physical = PageRefNumber(entry);
      uint8_t type = entry[1];
      if (type == kPageFree || physical == kNoPage) continue;
      Map(logical, physical, type);
    }
  }
  limit_ = static_cast<uint32_t>(physical_.size());
  if (pair_offsets_.empty() && layout.pageCount > 1) {
    *note = "no page allocation table found";
    return status::kIoError;
  }
  PlaceLogicalPages();
  return status::kSuccess;
}

void PageMap::PlaceLogicalPages() {
  offsets_.assign(physical_.size(), kNoPlace);
  for (size_t logical = 0; logical < physical_.size(); ++logical) {
    if (physical_[logical] == kNoPage) continue;
    const uint64_t at = PhysicalOffset(physical_[logical]);
    // Pages lie on 512-byte steps (pairs are found in such steps, pages are multiples of it).
    if (image_.Has(at, page_size_) && at % kPlaceUnit == 0) {
      offsets_[logical] = static_cast<uint32_t>(at / kPlaceUnit);
    }
  }
  physical_ = {};  // every look-up goes through the places from now on
}

void PageMap::Map(uint32_t logical, uint32_t physical, uint8_t type) {
  if (physical_.size() <= logical) {
    physical_.resize(logical + 1, kNoPage);
    types_.resize(logical + 1, kPageFree);
  }
  physical_[logical] = physical;
  types_[logical] = type;
}

int16_t PageMap::BuildV8(const FileLayout& layout, std::string* note) {
  plain_offsets_ = true;
  const uint64_t ps = page_size_, u = layout.copyBytes;
  const uint64_t region = 5 * u / 32;  // pages from one pair to the next
  const uint32_t per_copy = static_cast<uint32_t>(region - 2 * u / ps);
  constexpr uint32_t kEntries = 20, kEntryBytes = 6;
  for (uint32_t n = 0; n < layout.allocationPairs; ++n) {
    uint64_t at = 4 * u + n * region * ps;
    Bytes copies[2] = {image_.Sub(at, u), image_.Sub(at + u, u)};
    // Both copies name their pair (from 1) and their kind, even one never written: a copy
    // that does not is damaged, and the other may be stale.
    const uint8_t* current = nullptr;
    for (Bytes& c : copies) {
      const uint8_t* p = c.At(0, kEntries + per_copy * kEntryBytes);
      if (p == nullptr || (Le32(p) & 0xFFFFFF) != n + 1 || p[3] != 'P' || Le16(p + 4) != 0x0050) {
        *note = "page allocation table pair " + std::to_string(n + 1) + " is missing or damaged";
        return status::kIoError;
      }
      if (current == nullptr || Le32(p + 6) > Le32(current + 6)) current = p;
    }
    for (uint32_t j = 0; j < per_copy; ++j) {
      const uint8_t* e = current + kEntries + j * kEntryBytes;
      uint16_t word = Le16(e + 4);
      if (word == 0) continue;  // free
      uint8_t type = V8PageType(word);
      uint32_t logical = n * per_copy + j + 1;
      uint32_t physical = Le32(e);
      const uint8_t* page = image_.At(physical * ps, ps);
      if (type == 0) {
        *note = "a page of a kind not known (type " + std::to_string(word) + ")";
        return status::kNotABtrieveFile;
      }
      if (page == nullptr) {
        *note = "a page lies outside the file";
        return status::kIoError;
      }
      // Every page names itself: one that does not is damaged, encrypted or not understood.
      if (Le32(page) != logical || Le16(page + 4) != word) {
        *note = "logical page " + std::to_string(logical) +
                " does not name itself (damaged, encrypted or of a layout not known)";
        return status::kNotABtrieveFile;
      }
      Map(logical, physical, type);
    }
  }
  limit_ = static_cast<uint32_t>(physical_.size());
  PlaceLogicalPages();
  return status::kSuccess;
}

uint64_t PageMap::PhysicalOffset(uint32_t physical) const {
  uint64_t ps = page_size_;
  if (plain_offsets_) return physical * ps;
  if (physical < 2 || pair_offsets_.empty()) return physical * ps;
  uint32_t region_pages = page_size_ / 4;
  uint64_t n = (physical - 2) / region_pages;
  if (n >= pair_offsets_.size()) n = pair_offsets_.size() - 1;
  uint64_t pair_physical = 2 + n * region_pages;
  return pair_offsets_[n] + (physical - pair_physical) * ps;
}

}  // namespace vorlent::btrieve
