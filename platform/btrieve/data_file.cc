// Reads the live records of a data file: finds its data pages (through the page allocation
// table in new files, by the data-page bit in old ones), takes each live slot's fixed part,
// follows its chain of variable fragments, and puts the duplicate chains in order.
#include "platform/btrieve/data_file.h"

#include <algorithm>
#include <unordered_set>

#include "platform/btrieve/huge_pages.h"
#include "platform/btrieve/page_map.h"
#include "platform/btrieve/status.h"

namespace vorlent::btrieve {
namespace {

constexpr uint32_t kNoAddress = 0xFFFFFFFF;
// Longest record assembled from fragments; longer chains are taken as damage.
constexpr uint64_t kMaxRecordBytes = 16u << 20;

class RecordReader {
 public:
  RecordReader(Bytes image, DataFile* file, const PageMap& pages)
      : image_(image), file_(file), layout_(file->layout), pages_(pages) {
    // Every fragment walked and every directory entry looked at costs one; a sound file, whose
    // fragments each take a directory entry that only one search passes, never needs more
    // than its size. Needing more means a chain loops.
    fragment_budget_ = image.size() + 16;
  }

  int16_t Run(std::string* note) {
    const bool new_format = layout_.format == FileFormat::kNew;
    if (!new_format) {
      int16_t s = ReadFreeList(note);
      if (s != status::kSuccess) return s;
    }
    size_t keys = layout_.keys.size();
    next_.assign(keys, {});
    prev_.assign(keys, {});
    const uint32_t ps = layout_.pageSize;
    const uint32_t slot_bytes = layout_.physicalRecordLength;
    const uint32_t slots = (ps - 6) / slot_bytes;
    for (uint32_t page = 1; page < pages_.PageLimit(); ++page) {
      Bytes p;
      if (new_format) {
        if (pages_.Type(page) != kPageData) continue;
        p = pages_.Page(page);
        if (p.size() == 0) {
          *note = "a data page lies outside the file";
          return status::kIoError;
        }
        const uint8_t* h = p.data();
        if (PageRefNumber(h) != page || h[1] != kPageData) {
          *note = "a data page does not hold the page the allocation table names";
          return status::kIoError;
        }
      } else {
        p = pages_.Page(page);
        if (p.size() == 0 || !(p.data()[5] & 0x80)) continue;
      }
      // Record addresses are 4 bytes: no record can lie beyond them.
      if (static_cast<uint64_t>(page + 1) * ps > (uint64_t{1} << 32)) {
        *note = "a data page lies beyond 4-byte record addresses";
        return status::kIoError;
      }
      for (uint32_t k = 0; k < slots; ++k) {
        uint32_t at = 6 + k * slot_bytes;
        const uint8_t* slot = p.data() + at;
        uint32_t address = page * ps + at;
        if (!Live(slot, address)) continue;
        int16_t s = TakeRecord(slot, address, note);
        if (s != status::kSuccess) return s;
      }
    }
    OrderDuplicateChains();
    if (file_->records.size() != layout_.controlRecordCount) {
      *note = "read " + std::to_string(file_->records.size()) +
              " records, but the control record says " + std::to_string(layout_.controlRecordCount);
    }
    return status::kSuccess;
  }

 private:
  bool Live(const uint8_t* slot, uint32_t address) const {
    if (layout_.format == FileFormat::kNew) return Le16(slot) != 0;
    if (free_.count(address)) return false;
    // An unused old slot is zero after its free-list link.
    for (uint32_t i = 4; i < layout_.physicalRecordLength; ++i) {
      if (slot[i] != 0) return true;
    }
    return false;
  }

  // The old format's list of deleted slots, from the control record's head.
  int16_t ReadFreeList(std::string* note) {
    uint32_t address = WordSwapped32(image_.data() + 0x10);
    uint64_t limit = image_.size() / 4 + 1;
    while (address != kNoAddress) {
      if (free_.size() > limit) {
        *note = "the list of deleted records loops";
        return status::kIoError;
      }
      const uint8_t* p = image_.At(address, 4);
      if (p == nullptr || !free_.insert(address).second) break;  // damaged tail: stop
      address = WordSwapped32(p);
    }
    return status::kSuccess;
  }

  int16_t TakeRecord(const uint8_t* slot, uint32_t address, std::string* note) {
    const uint32_t base = layout_.format == FileFormat::kNew ? 2 : 0;
    RecordRef r{address, layout_.recordLength, file_->recordBytes.size()};
    const uint8_t* fixed = slot + base;
    file_->recordBytes.insert(file_->recordBytes.end(), fixed, fixed + layout_.recordLength);
    if (layout_.variable) {
      int16_t s = AppendVariablePart(ReadFragmentRef(fixed + layout_.recordLength), note);
      if (s != status::kSuccess) return s;
      r.length = static_cast<uint32_t>(file_->recordBytes.size() - r.offset);
    }
    for (size_t k = 0; k < layout_.keys.size(); ++k) {
      const KeyDefinition& key = layout_.keys[k];
      if (!key.linkedDuplicates()) continue;
      prev_[k].push_back(WordSwapped32(slot + key.duplicateOffset));
      next_[k].push_back(WordSwapped32(slot + key.duplicateOffset + 4));
    }
    file_->records.push_back(r);
    return status::kSuccess;
  }

  int16_t AppendVariablePart(FragmentRef ref, std::string* note) {
    const bool new_format = layout_.format == FileFormat::kNew;
    const uint32_t ps = layout_.pageSize;
    uint64_t start = file_->recordBytes.size();
    while (ref.page != kNoPage) {
      if (fragment_budget_-- == 0) {
        *note = "a chain of variable fragments loops";
        return status::kIoError;
      }
      Bytes p = pages_.Page(ref.page);
      if (p.size() == 0 ||
          (new_format && (p.data()[1] != kPageVariable || PageRefNumber(p.data()) != ref.page))) {
        *note = "a variable fragment points to a page that is not a variable page";
        return status::kIoError;
      }
      const uint8_t* page = p.data();
      uint32_t dir = ps - 2 * (ref.fragment + 1u);
      uint16_t entry = Le16(page + dir);
      uint32_t offset = entry & 0x7FFF;
      if (entry == 0xFFFF || offset < 12 || offset >= dir) {
        *note = "a variable fragment is missing";
        return status::kIoError;
      }
      // The fragment ends where the next used directory entry's fragment starts.
      uint32_t end = 0;
      for (uint32_t d = dir; d >= offset + 2;) {
        d -= 2;
        if (fragment_budget_-- == 0) {
          *note = "a chain of variable fragments loops";
          return status::kIoError;
        }
        uint16_t e = Le16(page + d);
        if (e != 0xFFFF) {
          end = e & 0x7FFF;
          break;
        }
      }
      if (end <= offset || end > ps) {
        *note = "a variable fragment has no end";
        return status::kIoError;
      }
      const uint8_t* data = page + offset;
      uint32_t length = end - offset;
      ref = {kNoPage, 0xFF};
      if (new_format || (entry & 0x8000)) {
        if (length < 4) {
          *note = "a variable fragment is too short for its link";
          return status::kIoError;
        }
        ref = ReadFragmentRef(data);
        data += 4;
        length -= 4;
      }
      // A sound file stores each fragment once, so its variable parts together are never
      // larger than the file: fragments shared between records would multiply memory.
      variable_bytes_ += length;
      if (file_->recordBytes.size() - start + length > kMaxRecordBytes ||
          variable_bytes_ > image_.size()) {
        *note = "variable records are longer than the file could hold";
        return status::kIoError;
      }
      file_->recordBytes.insert(file_->recordBytes.end(), data, data + length);
    }
    return status::kSuccess;
  }

  // Each linked-duplicate key: walk every chain from its head and number its records, so that
  // equal keys come out in chain order. Records no head reaches (a damaged chain) follow.
  void OrderDuplicateChains() {
    size_t n = file_->records.size();
    file_->chainPlace.assign(layout_.keys.size(), {});
    for (size_t k = 0; k < layout_.keys.size(); ++k) {
      if (!layout_.keys[k].linkedDuplicates()) continue;
      std::vector<uint32_t>& place = file_->chainPlace[k];
      place.assign(n, UINT32_MAX);
      for (size_t i = 0; i < n; ++i) {
        long prev = prev_[k][i] == kNoAddress ? -1 : file_->FindAddress(prev_[k][i]);
        if (prev >= 0 && next_[k][prev] == file_->records[i].address) continue;  // not a head
        uint32_t step = 0;
        for (long at = static_cast<long>(i); at >= 0 && place[at] == UINT32_MAX;) {
          place[at] = step++;
          at = next_[k][at] == kNoAddress ? -1 : file_->FindAddress(next_[k][at]);
        }
      }
      for (size_t i = 0; i < n; ++i) {
        if (place[i] == UINT32_MAX) place[i] = static_cast<uint32_t>(n + i);
      }
    }
  }

  Bytes image_;
  DataFile* file_;
  const FileLayout& layout_;
  const PageMap& pages_;
  uint64_t fragment_budget_;
  uint64_t variable_bytes_ = 0;
  std::unordered_set<uint32_t> free_;
  std::vector<std::vector<uint32_t>> next_, prev_;
};

// New files name each segment's collating sequence by its logical page.
int16_t ReadCollatingSequences(const PageMap& pages, FileLayout* layout,
                               const std::vector<std::vector<uint32_t>>& acs_pages,
                               std::string* note) {
  std::vector<uint32_t> seen;
  for (size_t k = 0; k < layout->keys.size(); ++k) {
    for (size_t s = 0; s < layout->keys[k].segments.size(); ++s) {
      uint32_t logical = acs_pages[k][s];
      if (logical == kNoPage) continue;
      auto it = std::find(seen.begin(), seen.end(), logical);
      if (it == seen.end()) {
        Bytes p = pages.Page(logical);
        const uint8_t* a = p.At(6, 1 + 8 + 256);
        if (pages.Type(logical) != kPageAcs || a == nullptr || a[0] != 0xAC) {
          *note = "a key's collating sequence is missing";
          return status::kIoError;
        }
        CollatingSequence acs;
        acs.name.assign(reinterpret_cast<const char*>(a + 1), 8);
        while (!acs.name.empty() && (acs.name.back() == ' ' || acs.name.back() == '\0')) {
          acs.name.pop_back();
        }
        std::copy(a + 9, a + 9 + 256, acs.table.begin());
        layout->collatingSequences.push_back(acs);
        seen.push_back(logical);
        it = seen.end() - 1;
      }
      layout->keys[k].segments[s].acs = static_cast<int>(it - seen.begin());
    }
  }
  return status::kSuccess;
}

}  // namespace

long DataFile::FindAddress(uint32_t address) const {
  auto it = std::lower_bound(records.begin(), records.end(), address,
                             [](const RecordRef& r, uint32_t a) { return r.address < a; });
  if (it == records.end() || it->address != address) return -1;
  return static_cast<long>(it - records.begin());
}

int16_t ReadDataFile(Bytes image, DataFile* file) {
  std::vector<std::vector<uint32_t>> acs_pages;
  int16_t s = ReadControlRecord(image, &file->layout, &acs_pages, &file->note);
  if (s != status::kSuccess) return s;
  PageMap pages;
  s = pages.Build(image, file->layout, &file->note);
  if (s != status::kSuccess) return s;
  if (file->layout.format == FileFormat::kNew) {
    s = ReadCollatingSequences(pages, &file->layout, acs_pages, &file->note);
    if (s != status::kSuccess) return s;
  }
  uint64_t estimate = std::min<uint64_t>(file->layout.controlRecordCount,
                                         image.size() / file->layout.physicalRecordLength);
  file->records.reserve(estimate);
  file->recordBytes.reserve(estimate * file->layout.recordLength);
  AdviseHugePages(file->recordBytes.data(), file->recordBytes.capacity());
  RecordReader reader(image, file, pages);
  s = reader.Run(&file->note);
  if (s == status::kSuccess && !file->layout.variable)
    file->fixedLength = file->layout.recordLength;
  return s;
}

}  // namespace vorlent::btrieve
