// The page allocation table of new files and the physical page grid of old ones.
#include "platform/btrieve/page_map.h"

#include "platform/btrieve/status.h"

namespace vorlent::btrieve {
namespace {

constexpr uint32_t kSearchStep = 512;

bool IsPatPage(Bytes image, uint64_t offset, uint32_t sequence) {
  const uint8_t* p = image.At(offset, 8);
  return p != nullptr && p[0] == 'P' && p[1] == 'P' && Le16(p + 2) == (sequence & 0xFFFF);
}

}  // namespace

int16_t PageMap::Build(Bytes image, const FileLayout& layout, std::string* note) {
  image_ = image;
  page_size_ = layout.pageSize;
  logical_ = layout.format == FileFormat::kNew;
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
  uint64_t expected = 2ull * page_size_;
  for (uint32_t n = 0;; ++n) {
    uint64_t found = UINT64_MAX;
    for (uint64_t at = expected; at + 2ull * page_size_ <= image.size(); at += kSearchStep) {
      if (IsPatPage(image, at, n + 1) && IsPatPage(image, at + page_size_, n + 1)) {
        found = at;
        break;
      }
    }
    if (found == UINT64_MAX) break;
    pair_offsets_.push_back(found);
    expected = found + static_cast<uint64_t>(region_pages) * page_size_;

    const uint8_t* a = image.At(found, page_size_);
    const uint8_t* b = image.At(found + page_size_, page_size_);
    const uint8_t* current = Le32(b + 4) >= Le32(a + 4) ? b : a;
    for (uint32_t i = 0; i < per_pair; ++i) {
      const uint8_t* entry = current + 8 + 4 * i;
      uint32_t logical = n * per_pair + i + 1;
      uint32_t physical = PageRefNumber(entry);
      uint8_t type = entry[1];
      if (type == kPageFree || physical == kNoPage) continue;
      if (physical_.size() <= logical) {
        physical_.resize(logical + 1, kNoPage);
        types_.resize(logical + 1, kPageFree);
      }
      physical_[logical] = physical;
      types_[logical] = type;
    }
  }
  limit_ = static_cast<uint32_t>(physical_.size());
  if (pair_offsets_.empty() && layout.pageCount > 1) {
    *note = "no page allocation table found";
    return status::kIoError;
  }
  return status::kSuccess;
}

uint64_t PageMap::PhysicalOffset(uint32_t physical) const {
  uint64_t ps = page_size_;
  if (physical < 2 || pair_offsets_.empty()) return physical * ps;
  uint32_t region_pages = page_size_ / 4;
  uint64_t n = (physical - 2) / region_pages;
  if (n >= pair_offsets_.size()) n = pair_offsets_.size() - 1;
  uint64_t pair_physical = 2 + n * region_pages;
  return pair_offsets_[n] + (physical - pair_physical) * ps;
}

Bytes PageMap::Page(uint32_t page) const {
  if (!logical_) {
    if (page >= limit_) return Bytes();
    return image_.Sub(static_cast<uint64_t>(page) * page_size_, page_size_);
  }
  if (page >= physical_.size() || physical_[page] == kNoPage) return Bytes();
  return image_.Sub(PhysicalOffset(physical_[page]), page_size_);
}

}  // namespace vorlent::btrieve
