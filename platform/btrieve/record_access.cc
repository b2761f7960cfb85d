// Reading one record where it lies: its slot found from its address through the page map and
// checked to hold a record still, its variable part or compressed image followed through its
// fragments, all bounded by the mapping and by what a record can hold, without allocating.
#include <algorithm>
#include <cstring>

#include "platform/btrieve/data_file.h"
#include "platform/btrieve/fragment_chain.h"
#include "platform/btrieve/run_length.h"
#include "platform/btrieve/status.h"

namespace vorlent::btrieve {
namespace {

// Longest record a chain of fragments may assemble, as the reader allows.
constexpr uint64_t kMaxChainBytes = 16u << 20;

// The bytes of a fragment chain one after another, for decoding a compressed image without
// first putting it together.
class ChainBytes {
 public:
  ChainBytes(const DataFile& file, FragmentRef first)
      : file_(file),
        next_(first),
        budget_((kMaxChainBytes / 4 + 2) * (file.layout.pageSize / 2 + 1)) {}

  // Hands the next `n` bytes to `take(bytes, count)` piece by piece; false when the chain
  // ends or breaks first.
  template <typename Take>
  bool Read(uint64_t n, Take take) {
    while (n > 0) {
      if (left_ == 0 && !Advance()) return false;
      uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(n, left_));
      take(at_, part);
      at_ += part;
      left_ -= part;
      n -= part;
    }
    return true;
  }
  // True when the image has no bytes left.
  bool AtEnd() {
    while (left_ == 0) {
      if (next_.page == kNoPage) return true;
      if (!Advance()) return true;  // a broken link reads as the end; the caller checks Broken()
    }
    return false;
  }
  bool Broken() const { return broken_; }

 private:
  bool Advance() {
    if (next_.page == kNoPage || broken_) return false;
    Fragment f;
    if (ReadFragment(file_.pages, file_.layout, next_, &budget_, &f) != nullptr ||
        (read_ += f.length) > kMaxChainBytes) {
      broken_ = true;
      return false;
    }
    at_ = f.data;
    left_ = f.length;
    next_ = f.next;
    return true;
  }

  const DataFile& file_;
  FragmentRef next_;
  uint64_t budget_;
  uint64_t read_ = 0;
  const uint8_t* at_ = nullptr;
  uint32_t left_ = 0;
  bool broken_ = false;
};

// Decodes the compressed image that starts at `first` into `out` (at most `room` bytes) and
// gives its whole decoded length; false when the image does not decode.
bool DecodeChain(const DataFile& file, FragmentRef first, uint8_t* out, uint64_t room,
                 uint32_t* length) {
  ChainBytes image(file, first);
  uint64_t decoded = 0;
  for (bool literal = true; !image.AtEnd(); literal = !literal) {
    uint8_t count[2];
    size_t got = 0;
    if (!image.Read(2, [&](const uint8_t* p, uint32_t n) {
          std::memcpy(count + got, p, n);
          got += n;
        })) {
      return false;
    }
    const uint32_t n = Le16(count);
    if (decoded + n > kMaxDecodedRecord) return false;
    if (literal) {
      uint64_t at = decoded;
      if (!image.Read(n, [&](const uint8_t* p, uint32_t k) {
            if (at < room) std::memcpy(out + at, p, std::min<uint64_t>(k, room - at));
            at += k;
          })) {
        return false;
      }
    } else {
      uint8_t byte = 0;
      if (!image.Read(1, [&](const uint8_t* p, uint32_t) { byte = *p; })) return false;
      if (decoded < room) std::memset(out + decoded, byte, std::min<uint64_t>(n, room - decoded));
    }
    decoded += n;
  }
  if (image.Broken()) return false;
  *length = static_cast<uint32_t>(decoded);
  return true;
}

// Where the slot at `address` lies: its page's number and bytes, and its offset in the page.
struct SlotPlace {
  uint32_t page;
  Bytes bytes;
  uint64_t at;
};
SlotPlace PlaceOf(const DataFile& file, uint32_t address) {
  const FileLayout& l = file.layout;
  if (l.format == FileFormat::kV8) {
    const uint32_t m = l.AddressPageSlots();
    return {address / m, file.pages.Page(address / m),
            l.PageHeaderBytes() + uint64_t{address % m} * l.physicalRecordLength};
  }
  return {address / l.pageSize, file.pages.Page(address / l.pageSize), address % l.pageSize};
}

// The page header names the page that was looked up, as a data page: a page that now holds
// another one (the file was rewritten, or its table moved the page) or nothing does not.
bool NamesItselfAsData(const FileLayout& l, const uint8_t* head, uint32_t page) {
  switch (l.format) {
    case FileFormat::kOld:
      return WordSwapped32(head) == page && (head[5] & 0x80) != 0;
    case FileFormat::kNew:
      return PageRefNumber(head) == page && head[1] == kPageData;
    default:
      return Le32(head) == page && Le16(head + 4) == kPageData;
  }
}

// The slot at `address`, whole, when it still holds a record; null when the file changed
// under its mapping so that it holds none (emptied in place, cut and grown back, its page
// given to another), which a Get answers with status 2 instead of zeros taken for a record.
// It reads the page's head and the slot's first bytes, both in memory a copy reads anyway or
// that Prefetch asked for: no system call, nothing allocated.
const uint8_t* LiveSlot(const DataFile& file, uint32_t address) {
  const FileLayout& l = file.layout;
  const SlotPlace place = PlaceOf(file, address);
  const uint8_t* head = place.bytes.At(0, l.PageHeaderBytes());
  const uint8_t* slot = place.bytes.At(place.at, l.physicalRecordLength);
  if (place.page == 0 || head == nullptr || slot == nullptr || place.at < l.PageHeaderBytes() ||
      !NamesItselfAsData(l, head, place.page) || !SlotMarkedInUse(l, slot)) {
    return nullptr;
  }
  return slot;
}

}  // namespace

bool SlotMarkedInUse(const FileLayout& layout, const uint8_t* slot) {
  // A compressed slot says so in its in-use byte, after the pointer.
  if (layout.compressed) return slot[VariablePointerBytes(layout)] != 0;
  if (layout.format != FileFormat::kOld) return Le16(slot) != 0;
  // An unused old slot is zero after its free-list link.
  for (uint32_t i = 4; i < layout.physicalRecordLength; ++i) {
    if (slot[i] != 0) return true;
  }
  return false;
}

long DataFile::FindAddress(uint32_t address) const {
  auto it = std::lower_bound(addresses.begin(), addresses.end(), address);
  if (it == addresses.end() || *it != address) return -1;
  return static_cast<long>(it - addresses.begin());
}

const uint8_t* DataFile::SlotAt(uint32_t address, uint32_t length) const {
  if (layout.format == FileFormat::kOld) return image.At(address, length);
  if (layout.format == FileFormat::kV8) {
    const uint32_t m = layout.AddressPageSlots();
    return pages.Page(address / m)
        .At(layout.PageHeaderBytes() + uint64_t{address % m} * layout.physicalRecordLength, length);
  }
  return pages.Page(address / layout.pageSize).At(address % layout.pageSize, length);
}

const uint8_t* DataFile::KeyPart(size_t i, uint8_t* scratch) const {
  if (!keyParts.empty()) return &keyParts[i * layout.KeyExtent()];
  if (layout.compressed) {
    if (scratch == nullptr) return nullptr;
    const uint8_t* slot = LiveSlot(*this, addresses[i]);
    uint32_t length = 0;
    if (slot == nullptr ||
        !DecodeChain(*this, ReadVariablePointer(layout, slot), scratch, kMaxDecodedRecord,
                     &length) ||
        length < layout.KeyExtent()) {
      return nullptr;
    }
    return scratch;
  }
  const uint8_t* slot = LiveSlot(*this, addresses[i]);
  return slot == nullptr ? nullptr : slot + RecordOffsetInSlot();
}

int16_t DataFile::CopyRecord(size_t i, uint8_t* out, size_t room, uint32_t* length,
                             const uint8_t* part) const {
  *length = 0;
  if (layout.compressed) {
    const uint8_t* slot = LiveSlot(*this, addresses[i]);
    if (slot == nullptr ||
        !DecodeChain(*this, ReadVariablePointer(layout, slot), out, room, length)) {
      return status::kIoError;
    }
    return Damaged() ? status::kIoError : status::kSuccess;
  }
  const uint32_t fixed = layout.recordLength;
  const uint8_t* record = part != nullptr ? part : KeyPart(i, nullptr);
  if (record == nullptr) return status::kIoError;
  if (room > 0) std::memcpy(out, record, std::min<size_t>(fixed, room));
  uint64_t total = fixed;
  if (layout.variable) {
    uint64_t rest = 0;
    const size_t left = room > fixed ? room - fixed : 0;
    if (CopyChain(pages, layout, ReadVariablePointer(layout, record + fixed),
                  kMaxChainBytes - fixed, left > 0 ? out + fixed : nullptr, left,
                  &rest) != nullptr) {
      return status::kIoError;
    }
    total += rest;
  }
  // Longer than a 16-bit length can say: not a record this reader accepted.
  if (total > UINT32_MAX) return status::kIoError;
  *length = static_cast<uint32_t>(total);
  return Damaged() ? status::kIoError : status::kSuccess;
}

void DataFile::Prefetch(size_t i, int stage) const {
  if (i >= addresses.size() || (stage > 0 && !(layout.compressed || layout.variable))) return;
  const SlotPlace place = PlaceOf(*this, addresses[i]);
  const uint8_t* slot = place.bytes.At(place.at, 1);
  if (slot == nullptr) return;
  if (stage == 0) {
    __builtin_prefetch(slot);
    __builtin_prefetch(place.bytes.data());  // the page's head, which a Get checks
    return;
  }
  const uint32_t at = layout.compressed ? 0 : RecordOffsetInSlot() + layout.recordLength;
  const uint8_t* pointer = SlotAt(addresses[i], at + VariablePointerBytes(layout));
  if (pointer == nullptr) return;
  const FragmentRef ref = ReadVariablePointer(layout, pointer + at);
  const Bytes page = pages.Page(ref.page);
  const uint64_t entry = uint64_t{layout.pageSize} - 2 * (ref.fragment + uint64_t{1});
  if (ref.page == kNoPage || !page.Has(entry, 2)) return;
  if (stage == 1) {
    // Only asked for, not read: reading them here would wait for them. The page's head is
    // checked before its directory entry is read.
    __builtin_prefetch(page.data());
    __builtin_prefetch(page.data() + entry);
    return;
  }
  __builtin_prefetch(page.data() + (Le16(page.data() + entry) & 0x7FFF) % layout.pageSize);
}

int16_t DataFile::Record(size_t i, std::vector<uint8_t>* buffer) const {
  uint32_t length = 0;
  buffer->resize(std::max<size_t>(buffer->size(), 4096));
  int16_t s = CopyRecord(i, buffer->data(), buffer->size(), &length);
  if (s == status::kSuccess && length > buffer->size()) {
    buffer->resize(length);
    s = CopyRecord(i, buffer->data(), buffer->size(), &length);
  }
  buffer->resize(s == status::kSuccess ? length : 0);
  return s;
}

}  // namespace vorlent::btrieve
