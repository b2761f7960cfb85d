// Reads the live records of a data file: finds its data pages (through the page allocation
// table in new files, by the data-page bit in old ones), takes each live slot's address,
// follows its chain of variable fragments once to check it (for a compressed record: gathers
// its stored image and decodes it, keeping the bytes its keys lie in), and puts the duplicate
// chains in order. The records themselves stay in the image.
#include "platform/btrieve/data_file.h"

#include <algorithm>
#include <unordered_set>

#include "platform/btrieve/fragment_chain.h"
#include "platform/btrieve/page_map.h"
#include "platform/btrieve/run_length.h"
#include "platform/btrieve/status.h"

namespace vorlent::btrieve {
namespace {

constexpr uint32_t kNoAddress = 0xFFFFFFFF;
// Longest record assembled from fragments; longer chains are taken as damage.
constexpr uint64_t kMaxRecordBytes = 16u << 20;
// Decoded records of a compressed file together are at most this many times the file's size:
// real files come nowhere near it, while a damaged or hostile one could otherwise make every
// small slot a 64 KiB record.
constexpr uint64_t kMaxExpansion = 1024;

class RecordReader {
 public:
  RecordReader(Bytes image, DataFile* file)
      : image_(image),
        file_(file),
        layout_(file->layout),
        pages_(file->pages),
        chain_(file->pages, file->layout, image.size() + 16) {}

  int16_t Run(std::string* note) {
    const bool new_format = layout_.format == FileFormat::kNew;
    const bool v8 = layout_.format == FileFormat::kV8;
    int16_t s = ReadFreeList(note);
    if (s != status::kSuccess) return s;
    size_t keys = layout_.keys.size();
    next_.assign(keys, {});
    prev_.assign(keys, {});
    const uint32_t ps = layout_.pageSize;
    const uint32_t slot_bytes = layout_.physicalRecordLength;
    const uint32_t header = layout_.PageHeaderBytes();
    const uint32_t slots = layout_.SlotsPerPage();
    const uint64_t per_page = v8 ? layout_.AddressPageSlots() : ps;
    for (uint32_t page = 1; page < pages_.PageLimit(); ++page) {
      Bytes p;
      if (v8) {
        // The page map has checked that the page names itself.
        if (pages_.Type(page) != kPageData) continue;
        p = pages_.Page(page);
      } else if (new_format) {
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
        // Every data page of a real old file names itself, as 6.x and 8.x pages do: one that
        // names another page is a copy of it, whose records would be read twice.
        if (WordSwapped32(p.data()) != page) {
          *note = "data page " + std::to_string(page) + " names page " +
                  std::to_string(WordSwapped32(p.data())) + ": a copy of another page, or damage";
          return status::kIoError;
        }
      }
      // Record addresses are 4 bytes: no record can lie beyond them.
      if (static_cast<uint64_t>(page + 1) * per_page > (uint64_t{1} << 32)) {
        *note = "a data page lies beyond 4-byte record addresses";
        return status::kIoError;
      }
      for (uint32_t k = 0; k < slots; ++k) {
        uint32_t at = header + k * slot_bytes;
        const uint8_t* slot = p.data() + at;
        uint32_t address = v8 ? page * static_cast<uint32_t>(per_page) + k : page * ps + at;
        if (!Live(slot, address)) continue;
        s = TakeRecord(slot, address, note);
        if (s != status::kSuccess) return s;
      }
    }
    file_->addresses = file_->ownAddresses;
    OrderDuplicateChains();
    if (file_->RecordCountDiffers()) {
      *note = "read " + std::to_string(file_->RecordCount()) +
              " records, but the control record says " + std::to_string(layout_.controlRecordCount);
      if (CountIsCertain()) return status::kIoError;
    }
    return status::kSuccess;
  }

 private:
  // Whether the control record's count is certain enough to refuse a file that holds other
  // records than it says (called once they differ):
  // - 8.x and 9.x: certain. A file picks its current copies by usage counts, so one damaged
  //   count makes a stale allocation table current, whose pages hold other records or none;
  //   every real file surveyed agrees with its own count.
  // - Old data-compressed files: certain. Each slot says whether it is in use, and the slots
  //   that do equal the count in every real file surveyed.
  // - Old fixed and variable files: certain only when more records are read than stated. A
  //   real record that is zero after its first 4 bytes cannot be told from an unused slot, so
  //   this reader may find fewer than a sound count; but a slot is counted only when it holds
  //   bytes and is not on the deleted-record list, which deleted slots of real files are.
  // - 6.x: not certain. No survey of real 6.x files compared their counts, and 6.0 files are
  //   known to leave stray figures in the control record (the free-slot head): the file opens
  //   and the note says what was read.
  bool CountIsCertain() const {
    switch (layout_.format) {
      case FileFormat::kV8:
        return true;
      case FileFormat::kOld:
        return layout_.compressed || file_->RecordCount() > layout_.controlRecordCount;
      case FileFormat::kNew:
        return false;
    }
    return false;
  }

  bool Live(const uint8_t* slot, uint32_t address) const {
    return !free_.count(address) && SlotMarkedInUse(layout_, slot);
  }

  // Record addresses stored in slots: plain in 8.x files, word-swapped before.
  uint32_t StoredAddress(const uint8_t* p) const {
    return layout_.format == FileFormat::kV8 ? Le32(p) : WordSwapped32(p);
  }

  // True when `address` is where a slot of a data page starts.
  bool IsSlot(uint32_t address) const {
    if (layout_.format == FileFormat::kV8) {
      uint32_t m = layout_.AddressPageSlots();
      return address % m < layout_.SlotsPerPage() && pages_.Type(address / m) == kPageData;
    }
    const uint32_t ps = layout_.pageSize;
    uint32_t page = address / ps, at = address % ps;
    if (at < 6 || (at - 6) % layout_.physicalRecordLength != 0 ||
        (at - 6) / layout_.physicalRecordLength >= (ps - 6) / layout_.physicalRecordLength) {
      return false;
    }
    if (layout_.format == FileFormat::kNew) return pages_.Type(page) == kPageData;
    Bytes p = pages_.Page(page);
    return page > 0 && p.size() != 0 && (p.data()[5] & 0x80);
  }

  // The list of deleted slots, from the control record's head: every slot on it is free,
  // whatever its marks say (the list's last link makes a free compressed slot look used). Old
  // files link through a slot's first 4 bytes, new ones after the usage count unless the
  // records are compressed. A link that leads nowhere ends the list.
  int16_t ReadFreeList(std::string* note) {
    const bool new_format = layout_.format != FileFormat::kOld;
    const uint32_t link = new_format && !layout_.compressed ? 2 : 0;
    uint32_t address = layout_.freeListHead;
    uint64_t limit = image_.size() / 4 + 1;
    while (address != kNoAddress) {
      if (free_.size() > limit) {
        *note = "the list of deleted records loops";
        return status::kIoError;
      }
      const uint8_t* p = IsSlot(address) ? file_->SlotAt(address, link + 4) : nullptr;
      // A used slot of a new file on the list means the head is no list at all (6.0 files
      // without deletions may hold other values there).
      if (p == nullptr || (link != 0 && Le16(p) != 0) || !free_.insert(address).second) break;
      address = StoredAddress(p + link);
    }
    return status::kSuccess;
  }

  int16_t TakeRecord(const uint8_t* slot, uint32_t address, std::string* note) {
    if (layout_.compressed) {
      int16_t s = CheckDecoded(ReadVariablePointer(layout_, slot), note);
      if (s != status::kSuccess) return s;
    } else if (layout_.variable) {
      // The variable part is gathered only to check its chain; Get reads it again.
      const uint8_t* fixed = slot + file_->RecordOffsetInSlot();
      stored_.clear();
      int16_t s = CheckStored(ReadVariablePointer(layout_, fixed + layout_.recordLength),
                              kMaxRecordBytes - layout_.recordLength, note);
      if (s != status::kSuccess) return s;
    }
    for (size_t k = 0; k < layout_.keys.size(); ++k) {
      const KeyDefinition& key = layout_.keys[k];
      if (!key.linkedDuplicates()) continue;
      prev_[k].push_back(StoredAddress(slot + key.duplicateOffset));
      next_[k].push_back(StoredAddress(slot + key.duplicateOffset + 4));
    }
    file_->ownAddresses.push_back(address);
    return status::kSuccess;
  }

  // Gathers what a chain of fragments stores into stored_.
  int16_t CheckStored(FragmentRef first, uint64_t limit, std::string* note) {
    int16_t s = chain_.Gather(first, limit, &stored_, note);
    if (s != status::kSuccess) return s;
    // A sound file stores each fragment once, so its variable parts together are never
    // larger than the file.
    stored_bytes_ += stored_.size();
    if (stored_bytes_ > image_.size()) {
      *note = "variable records are longer than the file could hold";
      return status::kIoError;
    }
    return status::kSuccess;
  }

  // A compressed record: its stored image gathered, then decoded; the bytes that hold its
  // keys are kept for the index build.
  int16_t CheckDecoded(FragmentRef first, std::string* note) {
    stored_.clear();
    int16_t s = CheckStored(first, kMaxRecordBytes, note);
    if (s != status::kSuccess) return s;
    decoded_.clear();
    switch (DecodeRunLength(Bytes(stored_.data(), stored_.size()), kMaxDecodedRecord, &decoded_)) {
      case DecodeResult::kDecoded:
        break;
      case DecodeResult::kItemPastImage:
        *note = "a compressed record's items run past its stored image";
        return status::kIoError;
      case DecodeResult::kTooLong:
        *note = "a compressed record decodes to more than 65535 bytes";
        return status::kIoError;
    }
    const size_t length = decoded_.size();
    if (length < layout_.KeyExtent()) {
      *note = "a compressed record ends before its keys do";
      return status::kIoError;
    }
    // Compressed files state no record length; one that does promises records at least that
    // long, and a shorter one would be handed out as if it were whole.
    if (length < layout_.recordLength) {
      *note = "a compressed record is shorter than the file's record length";
      return status::kIoError;
    }
    decoded_bytes_ += length;
    if (decoded_bytes_ > kMaxExpansion * image_.size()) {
      *note = "compressed records decode to far more than such a file can hold";
      return status::kIoError;
    }
    file_->keyParts.insert(file_->keyParts.end(), decoded_.begin(),
                           decoded_.begin() + layout_.KeyExtent());
    return status::kSuccess;
  }

  // Each linked-duplicate key: walk every chain from its head and number its records, so that
  // equal keys come out in chain order. Records no head reaches (a damaged chain) follow.
  void OrderDuplicateChains() {
    size_t n = file_->RecordCount();
    file_->chainPlace.assign(layout_.keys.size(), {});
    for (size_t k = 0; k < layout_.keys.size(); ++k) {
      if (!layout_.keys[k].linkedDuplicates()) continue;
      std::vector<uint32_t>& place = file_->chainPlace[k];
      place.assign(n, UINT32_MAX);
      for (size_t i = 0; i < n; ++i) {
        long prev = prev_[k][i] == kNoAddress ? -1 : file_->FindAddress(prev_[k][i]);
        if (prev >= 0 && next_[k][prev] == file_->Address(i)) continue;  // not a head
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
  FragmentChain chain_;
  uint64_t stored_bytes_ = 0;
  uint64_t decoded_bytes_ = 0;
  std::vector<uint8_t> stored_;   // the variable part or stored image being checked
  std::vector<uint8_t> decoded_;  // the compressed record being checked
  std::unordered_set<uint32_t> free_;
  std::vector<std::vector<uint32_t>> next_, prev_;
};

// New files name each segment's collating sequence by its logical page.
// `image_size` tells a file cut short, the likeliest reason for a missing page.
int16_t ReadCollatingSequences(const PageMap& pages, FileLayout* layout,
                               const std::vector<std::vector<uint32_t>>& acs_pages,
                               uint64_t image_size, std::string* note) {
  std::vector<uint32_t> seen;
  for (size_t k = 0; k < layout->keys.size(); ++k) {
    for (size_t s = 0; s < layout->keys[k].segments.size(); ++s) {
      uint32_t logical = acs_pages[k][s];
      if (logical == kNoPage) continue;
      auto it = std::find(seen.begin(), seen.end(), logical);
      if (it == seen.end()) {
        Bytes p = pages.Page(logical);
        const uint8_t* a = p.At(layout->PageHeaderBytes(), 1 + 8 + 256);
        if (pages.Type(logical) != kPageAcs || a == nullptr || a[0] != 0xAC) {
          const uint64_t stated = uint64_t{layout->pageCount} * layout->pageSize;
          *note = "key " + std::to_string(k) + ": a key's collating sequence is missing";
          if (stated > image_size) {
            *note += ": the file is cut short (" + std::to_string(image_size) + " bytes of the " +
                     std::to_string(stated) + " that its " + std::to_string(layout->pageCount) +
                     " pages take)";
          } else {
            *note +=
                " (logical page " + std::to_string(logical) + " is no collating sequence page)";
          }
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

int16_t ReadLayout(Bytes image, DataFile* file) {
  file->image = image;
  std::vector<std::vector<uint32_t>> acs_pages;
  int16_t s = ReadControlRecord(image, &file->layout, &acs_pages, &file->note);
  if (s != status::kSuccess) return s;
  s = file->pages.Build(image, file->layout, &file->note);
  if (s != status::kSuccess) return s;
  if (file->layout.format != FileFormat::kOld) {
    s = ReadCollatingSequences(file->pages, &file->layout, acs_pages, image.size(), &file->note);
  }
  return s;
}

}  // namespace

int16_t ReadDataFile(Bytes image, DataFile* file) {
  int16_t s = ReadLayout(image, file);
  if (s != status::kSuccess) return s;
  uint64_t estimate = std::min<uint64_t>(file->layout.controlRecordCount,
                                         image.size() / file->layout.physicalRecordLength);
  file->ownAddresses.reserve(estimate);
  if (file->layout.compressed) file->keyParts.reserve(estimate * file->layout.KeyExtent());
  RecordReader reader(image, file);
  s = reader.Run(&file->note);
  if (s != status::kSuccess) return s;
  return file->Damaged() ? status::kIoError : s;
}

int16_t ReadDataFile(std::shared_ptr<const MappedFile> mapping, DataFile* file) {
  file->mapping = std::move(mapping);
  return ReadDataFile(file->mapping->bytes(), file);
}

int16_t ReadDataFileLayout(std::shared_ptr<const MappedFile> mapping, DataFile* file) {
  file->mapping = std::move(mapping);
  return ReadLayout(file->mapping->bytes(), file);
}

}  // namespace vorlent::btrieve
