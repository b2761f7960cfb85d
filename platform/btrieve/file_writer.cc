// The 6.0 file writer. Compressed files hold every record's run-length image in variable
// pages, the slot only pointing to it. Logical pages are numbered collating sequences first, then
// data pages, then variable pages; logical page L lies in the region of allocation-table pair (L -
// 1) / (pageSize / 4 - 2), so each pair maps exactly the pages of its own region. Like Btrieve 6,
// the writer leaves 4096 bytes before the 31st pair.
#include "platform/btrieve/file_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/btrieve/bytes.h"
#include "platform/btrieve/key_order.h"
#include "platform/btrieve/page_map.h"
#include "platform/btrieve/run_length.h"

namespace vorlent::btrieve {
namespace {

// Builds a complete data file image in memory from a layout and a list of records. WriteDataFile
// makes one Writer, whose Run works in three stages: Check and Chains refuse bad input, the
// placing steps decide which page and offset everything gets, and the Write steps fill a zeroed
// image. The stages share their results through members, so their order is fixed: page numbers
// follow from the counts of the step before, and WriteDataPages needs the pointer offsets that
// WriteControlRecords collects. The image is sized only after the last possible refusal, so a
// refused call leaves the caller's vector as it was.
constexpr int kSegmentBytes = 30;
constexpr uint16_t kFlagVariable = 0x0001;
constexpr uint16_t kFlagCompressed = 0x0008;
constexpr uint32_t kNoAddress = 0xFFFFFFFF;
constexpr uint32_t kGapPair = 30;  // the pair that Btrieve 6 puts 4096 bytes further on
constexpr int kVariableHeader = 12;
// A fragment's number is stored in one byte. With at most 254 to a page the numbers run from 0 to
// 253 and stay clear of 0xFF, which goes with kNoPage to mean no fragment.
constexpr int kMaxFragmentsPerPage = 254;
// A compressed slot: pointer to the stored image (4), in-use byte (1), usage count (2).
constexpr uint32_t kCompressedSlot = 7;

// Returns false in every case, so that a check can set the reason and leave in one return
// statement.
bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

// One fragment of a variable part, placed on a variable page.
struct Fragment {
  // Index into the record list, not an address: the bytes are fetched through Stored when the page
  // is written.
  uint32_t record;
  uint64_t from;  // offset in the record's stored bytes
  uint32_t length;
};
struct VariablePage {
  std::vector<Fragment> fragments;
  // Counts 4 link bytes plus the data of each fragment, but neither the page header nor the
  // directory, which Room subtracts itself.
  uint32_t used = 0;  // data bytes, links included
};

// Good for one Run only: linked_keys_, encoded_, variable_ and duplicate_offset_ are added to and
// never cleared, so a second Run would count and place things twice.
class Writer {
 public:
  Writer(const FileLayout& layout, const RecordList& records, const WriteOptions& options)
      : l_(layout), records_(records), options_(options), ps_(layout.pageSize) {}

  // The record that the refusal of Run is about, where it is about one; else SIZE_MAX.
  size_t refused_record() const { return refused_record_; }

  bool Run(std::vector<uint8_t>* image, std::string* error) {
    if (!Check(error) || !Chains(error)) return false;
    Encode();
    PlaceRecords();
    PlaceVariableParts();
    uint32_t last_logical = first_variable_page_ + static_cast<uint32_t>(variable_.size()) - 1;
    if (variable_.empty()) last_logical = first_data_page_ + data_pages_ - 1;
    // One past the highest logical page in use. With no collating sequences and no records
    // last_logical is 0 and the limit is 1, so the allocation table maps nothing.
    page_limit_ = last_logical + 1;
    // A record address is logical page * page size + offset in 32 bits, so the data pages must end
    // within 4 GiB; with 4096-byte pages that is logical page 1048575 at the latest. PlaceRecords
    // has already computed the addresses and may have wrapped them, but none is used before this
    // refusal. Variable pages come after the data pages and are bounded by kNoPage alone.
    if (static_cast<uint64_t>(first_data_page_ + data_pages_) * ps_ > (uint64_t{1} << 32) ||
        page_limit_ >= kNoPage) {
      return Fail(error, "too many records for 4-byte record addresses");
    }
    const uint32_t per_pair = ps_ / 4 - 2;
    // Rounds up to whole pairs. With 512-byte pages a pair maps 126 pages, so 126 logical pages
    // need one pair and 127 need two; an empty file still gets one.
    pairs_ = std::max<uint32_t>(1, (last_logical + per_pair - 1) / per_pair);
    // The second copy of the last pair, which is where a file without any logical page ends: with
    // 512-byte pages that is physical page 3, an image of 2048 bytes.
    uint32_t last_physical = 2 + (pairs_ - 1) * (ps_ / 4) + 1;
    // Logical page 0 does not exist, and Physical would wrap on it.
    if (last_logical >= 1) last_physical = std::max(last_physical, Physical(last_logical));
    // The zero fill matters: the Write steps leave out zero fields, and free slots at the end of
    // the last data page and unused allocation entries are never written at all.
    image->assign(Offset(last_physical) + ps_, 0);
    image_ = image;
    WriteControlRecords();
    WriteAllocationTable();
    WriteCollatingSequences();
    WriteDataPages();
    WriteVariablePages();
    return true;
  }

 private:
  bool Check(std::string* error) {
    if (ps_ < 512 || ps_ > 4096 || ps_ % 512 != 0) {
      return Fail(error, "the page size must be a multiple of 512 from 512 to 4096");
    }
    if (l_.recordLength < 4 && !l_.compressed) {
      return Fail(error, "the record length must be at least 4");
    }
    // Compressed records have any length that holds their keys; a record length, when given,
    // bounds the keys only.
    const uint32_t key_room =
        l_.compressed && l_.recordLength == 0 ? kMaxDecodedRecord : l_.recordLength;
    // Key k is written as the byte 0x80 + k, so the last of 119 keys gets 0xF6 and still fits.
    if (l_.keys.size() > 119) return Fail(error, "too many keys");
    size_t segments = 0;
    for (size_t k = 0; k < l_.keys.size(); ++k) {
      const KeyDefinition& key = l_.keys[k];
      if (key.segments.empty()) return Fail(error, "a key has no segments");
      // A linked key needs a pointer pair in each slot. Duplicates with the repeating flag get no
      // chain; Chains and WriteControlRecords make the same test, and the three must agree or the
      // pairs would not match the slot size.
      if (key.duplicates() && !(key.flags() & key_flag::kRepeatingDuplicates)) ++linked_keys_;
      for (const KeySegment& s : key.segments) {
        ++segments;
        // The sum is taken in 32 bits, since offset and length are 16-bit values that could wrap
        // together and pass as a small end.
        if (s.length == 0 || uint32_t{s.offset} + s.length > key_room) {
          return Fail(error, "key " + std::to_string(k) +
                                 ": a key segment lies outside the record (offset " +
                                 std::to_string(s.offset) + ", length " + std::to_string(s.length) +
                                 ", in a record of " + std::to_string(key_room) + " bytes)");
        }
        if (!KeyLengthFits(s.type, s.length)) {
          return Fail(error,
                      std::string("a ") + KeyTypeName(s.type) + " segment cannot have that length");
        }
        // The comparison is signed so that -1, for no collating sequence, passes.
        if (s.acs >= static_cast<int>(l_.collatingSequences.size())) {
          return Fail(error, "a key names a collating sequence that is not defined");
        }
      }
      if (key.length() > 255) return Fail(error, "a key is longer than 255 bytes");
    }
    segments_ = segments;
    // Counted wide: a record length near 65535 would wrap a 16-bit sum to a small slot.
    uint32_t physical = 2u + l_.recordLength + (l_.variable ? 4u : 0u) + 8u * linked_keys_;
    // Replaces the sum above, as the record itself lies elsewhere. With two linked keys a
    // compressed slot takes 7 + 16 = 23 bytes, while a variable-length one with a 100-byte fixed
    // part takes 2 + 100 + 4 + 16 = 122.
    if (l_.compressed) physical = kCompressedSlot + 8u * linked_keys_;
    // Guarantees at least one slot per page, so PlaceRecords never divides by zero.
    if (physical > ps_ - 6u) return Fail(error, "the record does not fit the page size");
    physical_length_ = static_cast<uint16_t>(physical);
    // Segment entries start at 0x110 and a 2-byte offset per key follows them, all on one page.
    // With 512-byte pages seven single-segment keys fit (272 + 210 + 14 = 496) and eight do not
    // (528).
    if (0x110 + kSegmentBytes * segments + 2 * l_.keys.size() > ps_) {
      return Fail(error, "the key definitions do not fit the page size");
    }
    const uint32_t extent = l_.KeyExtent();
    for (size_t i = 0; i < records_.size(); ++i) {
      size_t n = records_.length(i);
      // Set before the tests so that a refusal below already names its record.
      refused_record_ = i;
      if (l_.compressed) {
        if (n < extent || n > kMaxDecodedRecord) {
          return Fail(error, "record " + std::to_string(i + 1) + " is " + std::to_string(n) +
                                 " bytes long; a compressed record holds its keys (" +
                                 std::to_string(extent) + " bytes) and at most " +
                                 std::to_string(kMaxDecodedRecord));
        }
        continue;
      }
      // A variable-length record may be longer than the fixed part but never shorter; StoredLength
      // relies on this when it subtracts the two.
      if (l_.variable ? n < l_.recordLength : n != l_.recordLength) {
        return Fail(error, "record " + std::to_string(i + 1) + " is " + std::to_string(n) +
                               " bytes long; the record length is " +
                               std::to_string(l_.recordLength));
      }
    }
    // All lengths passed, so a bad placement, which is about no single record, must not report the
    // last one.
    refused_record_ = SIZE_MAX;
    // A placement lists record indexes in the order of their slots. Equal size, no index out of
    // range and none repeated make it a permutation, so PlaceRecords gives each record exactly one
    // address.
    if (!options_.placement.empty()) {
      std::vector<bool> seen(records_.size());
      if (options_.placement.size() != records_.size()) return Fail(error, "bad placement");
      for (uint32_t r : options_.placement) {
        if (r >= records_.size() || seen[r]) return Fail(error, "bad placement");
        seen[r] = true;
      }
    }
    return true;
  }

  // Duplicate chains in insertion order, distinct values per key, and no repeated value where
  // the key allows none.
  bool Chains(std::string* error) {
    size_t n = records_.size();
    prev_.assign(l_.keys.size(), {});
    next_.assign(l_.keys.size(), {});
    unique_.assign(l_.keys.size(), 0);
    for (size_t k = 0; k < l_.keys.size(); ++k) {
      const KeyDefinition& key = l_.keys[k];
      KeyOrder order(key, l_.collatingSequences);
      bool linked = key.duplicates() && !(key.flags() & key_flag::kRepeatingDuplicates);
      if (linked) {
        prev_[k].assign(n, UINT32_MAX);
        next_[k].assign(n, UINT32_MAX);
      }
      // Sort the included records by ordered key, insertion order among equals, and walk the
      // runs of equal keys.
      const size_t width = order.width();
      // Indexed by record number, so an excluded record leaves an unused gap. Such a record is not
      // sorted either: it counts towards no distinct value and keeps UINT32_MAX for both
      // neighbours.
      std::vector<uint8_t> ordered(n * width);
      std::vector<uint32_t> sorted;
      sorted.reserve(n);
      for (size_t i = 0; i < n; ++i) {
        const uint8_t* r = records_.data(i);
        if (order.Excluded(r)) continue;
        order.FromRecord(r, &ordered[i * width]);
        sorted.push_back(static_cast<uint32_t>(i));
      }
      const uint8_t* base = ordered.data();
      // Stability keeps equal keys in record order, which becomes the chain order. For values B,
      // A, B in records 0, 1, 2 the sorted order is 1, 0, 2, giving two distinct values and a
      // chain from record 0 to record 2.
      std::stable_sort(sorted.begin(), sorted.end(), [base, width](uint32_t a, uint32_t b) {
        return std::memcmp(base + a * width, base + b * width, width) < 0;
      });
      uint32_t distinct = 0;
      for (size_t j = 0; j < sorted.size(); ++j) {
        bool same = j > 0 &&
                    std::memcmp(base + sorted[j] * width, base + sorted[j - 1] * width, width) == 0;
        if (!same) {
          ++distinct;
          continue;
        }
        if (!key.duplicates()) {
          // The later record of the equal pair is the one refused. It is the first repeat in key
          // order, not necessarily the first in the list; the index counts from 0, the message
          // from 1.
          refused_record_ = sorted[j];
          return Fail(error, "record " + std::to_string(sorted[j] + 1) +
                                 " repeats a value of key " + std::to_string(k) +
                                 ", which allows no duplicates");
        }
        if (linked) {
          prev_[k][sorted[j]] = sorted[j - 1];
          next_[k][sorted[j - 1]] = sorted[j];
        }
      }
      unique_[k] = distinct;
    }
    return true;
  }

  // Fills slots in placement order, or list order without one, and records the address under the
  // record's own index. With 512-byte pages, 100-byte slots and no collating sequences a page
  // holds (512 - 6) / 100 = 5 slots, so position 7 lies on logical page 2 at offset 206, address
  // 1230.
  void PlaceRecords() {
    slots_per_page_ = (ps_ - 6) / physical_length_;
    first_data_page_ = 1 + static_cast<uint32_t>(l_.collatingSequences.size());
    data_pages_ = static_cast<uint32_t>((records_.size() + slots_per_page_ - 1) / slots_per_page_);
    address_.assign(records_.size(), 0);
    for (size_t p = 0; p < records_.size(); ++p) {
      uint32_t r = options_.placement.empty() ? static_cast<uint32_t>(p) : options_.placement[p];
      uint32_t page = first_data_page_ + static_cast<uint32_t>(p / slots_per_page_);
      uint32_t offset = 6 + static_cast<uint32_t>(p % slots_per_page_) * physical_length_;
      address_[r] = page * ps_ + offset;
    }
  }

  // What goes to variable pages: a variable-length record's part beyond the fixed length, or
  // a compressed record's whole stored image.
  void Encode() {
    // Runs before PlaceVariableParts, which needs the encoded lengths to cut fragments.
    if (!l_.compressed) return;
    std::vector<uint8_t> image;
    for (size_t i = 0; i < records_.size(); ++i) {
      image.clear();
      EncodeRunLength(records_.data(i), records_.length(i), &image);
      encoded_.Add(image.data(), image.size());
    }
  }
  // Pairs with StoredLength: the pointer is meant to be read only for that many bytes, which may
  // be none.
  const uint8_t* Stored(size_t i) const {
    return l_.compressed ? encoded_.data(i) : records_.data(i) + l_.recordLength;
  }
  uint64_t StoredLength(size_t i) const {
    if (l_.compressed) return encoded_.length(i);
    return l_.variable ? records_.length(i) - l_.recordLength : 0;
  }

  // Packs each record's stored bytes into fragments, filling pages in turn.
  void PlaceVariableParts() {
    // Set before the early return because Run and TypeOf use it for fixed-length files too.
    first_variable_page_ = first_data_page_ + data_pages_;
    // Fixed-length records have no stored part: no reference for each of them (8 bytes a
    // record, held while the image is written).
    if (!l_.variable && !l_.compressed) return;
    // A record without stored bytes keeps this reference to no page.
    first_fragment_.assign(records_.size(), {kNoPage, 0xFF});
    for (size_t i = 0; i < records_.size(); ++i) {
      uint64_t from = 0;
      uint64_t end = StoredLength(i);
      while (from < end) {
        // A fragment needs its 4-byte link and at least one data byte, so a page with less than 5
        // bytes left is closed and a new one begun.
        if (variable_.empty() || Room(variable_.back()) < 5) variable_.emplace_back();
        VariablePage& page = variable_.back();
        // An empty 512-byte page has room for 496 bytes, 492 of them data, so a stored part of
        // 1000 bytes is cut into 492, 492 and 16. The next record continues on that third page.
        uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(Room(page) - 4, end - from));
        if (from == 0) {
          first_fragment_[i] = {first_variable_page_ + static_cast<uint32_t>(variable_.size()) - 1,
                                static_cast<uint8_t>(page.fragments.size())};
        }
        page.fragments.push_back({static_cast<uint32_t>(i), from, take});
        page.used += 4 + take;
        from += take;
      }
    }
  }

  // Bytes left on a variable page for one more fragment (its link included).
  uint32_t Room(const VariablePage& page) const {
    if (page.fragments.size() >= kMaxFragmentsPerPage) return 0;
    // the directory holds one entry per fragment plus the end marker
    int64_t left = static_cast<int64_t>(ps_) - kVariableHeader - page.used -
                   2 * static_cast<int64_t>(page.fragments.size() + 2);
    return left > 0 ? static_cast<uint32_t>(left) : 0;
  }

  // Where the first duplicate-pointer pair lies in a slot: after the record's own bytes.
  uint16_t FirstPairOffset() const {
    // Must follow the same slot layout as the size computed in Check, or the pairs would run into
    // the next slot.
    if (l_.compressed) return kCompressedSlot;
    return static_cast<uint16_t>(2 + l_.recordLength + (l_.variable ? 4 : 0));
  }

  // Turns a logical page, counted from 1, into its place in the file, skipping the two control
  // pages and the two copies at the head of each region. With 512-byte pages a region is 128
  // pages: logical 1 lies at physical 4, logical 126 at 129, and logical 127 at 132, after the
  // second pair at 130 and 131.
  uint32_t Physical(uint32_t logical) const {
    uint32_t per_pair = ps_ / 4 - 2;
    uint32_t pair = (logical - 1) / per_pair;
    return 2 + pair * (ps_ / 4) + 2 + (logical - 1) % per_pair;
  }
  uint64_t Offset(uint32_t physical) const {
    uint64_t offset = static_cast<uint64_t>(physical) * ps_;
    // The gap shifts the 31st pair and everything behind it, so byte offsets have to come from
    // here and not from a plain multiplication.
    if (physical >= 2 + kGapPair * (ps_ / 4)) offset += 4096;
    return offset;
  }
  uint8_t* Page(uint32_t logical) { return image_->data() + Offset(Physical(logical)); }

  // Fills the first page completely, then copies it to the second. It also collects
  // duplicate_offset_, one entry per key, for WriteDataPages.
  void WriteControlRecords() {
    uint8_t* f = image_->data();
    std::memcpy(f, "FC\0\0", 4);
    PutLe16(f + 0x08, ps_);
    PutLe16(f + 0x14, static_cast<uint16_t>(l_.keys.size()));
    // Real compressed files state no record length: their records have their own.
    PutLe16(f + 0x16, l_.compressed ? 0 : l_.recordLength);
    PutWordSwapped32(f + 0x10, kNoAddress);  // no deleted records
    PutWordSwapped32(f + 0x9C, kNoAddress);
    PutLe16(f + 0x18, physical_length_);
    PutWordSwapped32(f + 0x1A, static_cast<uint32_t>(records_.size()));
    PutLe16(f + 0x22, 0xFFFF);
    PutWordSwapped32(f + 0x26, page_limit_);
    f[0x38] = l_.variable ? 0xFF : 0;
    if (!l_.collatingSequences.empty()) {
      std::memset(f + 0x3C, ' ', 8);
      const std::string& name = l_.collatingSequences[0].name;
      std::memcpy(f + 0x3C, name.data(), std::min<size_t>(8, name.size()));
    }
    PutLe16(f + 0x4A, 0x0600);
    PutLe16(f + 0x72, linked_keys_ ? FirstPairOffset() : 0);
    PutLe16(f + 0x74, static_cast<uint16_t>(linked_keys_));
    f[0x76] = static_cast<uint8_t>(l_.keys.size());
    // The room check in Check leaves space for at most 127 entries even on a 4096-byte page, so
    // the count fits its byte.
    f[0x77] = static_cast<uint8_t>(segments_);
    uint16_t kat = static_cast<uint16_t>(0x110 + kSegmentBytes * segments_);
    PutLe16(f + 0x78, kat);
    PutLe16(f + 0x106, (l_.variable ? kFlagVariable : 0) | (l_.compressed ? kFlagCompressed : 0));
    uint32_t entry = 0x110;
    int linked = 0;
    for (size_t k = 0; k < l_.keys.size(); ++k) {
      const KeyDefinition& key = l_.keys[k];
      PutLe16(f + kat + 2 * k, static_cast<uint16_t>(entry));
      bool has_chain = key.duplicates() && !(key.flags() & key_flag::kRepeatingDuplicates);
      uint16_t chain_offset = 0;
      if (has_chain) {
        // Linked keys take consecutive 8-byte pairs in key order. After a 100-byte fixed part of a
        // variable-length record the first pair is at 106 and the second at 114.
        chain_offset = static_cast<uint16_t>(FirstPairOffset() + 8 * linked++);
        duplicate_offset_.push_back(chain_offset);
      } else {
        duplicate_offset_.push_back(0);
      }
      for (size_t i = 0; i < key.segments.size(); ++i) {
        const KeySegment& s = key.segments[i];
        uint8_t* e = f + entry;
        PutPageRef(e, kNoPage, static_cast<uint8_t>(0x80 + k));
        PutWordSwapped32(e + 0x04, unique_[k]);
        // These two flags are derived from the key's structure, not taken from the caller: each
        // segment but the last is marked segmented, and alternate is set exactly when a collating
        // sequence is named.
        uint16_t flags = s.flags & ~(key_flag::kSegmented | key_flag::kAlternate);
        if (i + 1 < key.segments.size()) flags |= key_flag::kSegmented;
        if (s.acs >= 0) flags |= key_flag::kAlternate;
        if (s.type == KeyType::kOldBinary) {
          flags = (flags | key_flag::kOldBinary) & ~key_flag::kExtendedType;
        } else {
          flags |= key_flag::kExtendedType;
          e[0x1C] = static_cast<uint8_t>(s.type);
        }
        PutLe16(e + 0x08, flags);
        PutLe16(e + 0x12, chain_offset);
        // Offsets count the slot's usage count, except in the decoded record of a compressed
        // file.
        PutLe16(e + 0x14, static_cast<uint16_t>(s.offset + (l_.compressed ? 0 : 2)));
        PutLe16(e + 0x16, s.length);
        e[0x18] = static_cast<uint8_t>(0x80 + k);
        if (s.acs >= 0) {
          // Collating sequence i is on logical page i + 1. The page number is split, its high byte
          // first and then the low 16 bits in little-endian order.
          uint32_t page = 1 + static_cast<uint32_t>(s.acs);
          e[0x19] = static_cast<uint8_t>(page >> 16);
          PutLe16(e + 0x1A, static_cast<uint16_t>(page));
        }
        e[0x1D] = s.nullValue;
        entry += kSegmentBytes;
      }
    }
    // The second copy is current.
    std::memcpy(image_->data() + ps_, f, ps_);
    // The counters are written after the copying, so the two pages differ in them alone, and the
    // higher one marks the second copy.
    PutLe32(f + 4, 1);
    PutLe32(image_->data() + ps_ + 4, 2);
  }

  void WriteAllocationTable() {
    const uint32_t per_pair = ps_ / 4 - 2;
    for (uint32_t n = 0; n < pairs_; ++n) {
      uint8_t* a = image_->data() + Offset(2 + n * (ps_ / 4));
      uint8_t* b = image_->data() + Offset(2 + n * (ps_ / 4) + 1);
      a[0] = 'P';
      a[1] = 'P';
      PutLe16(a + 2, static_cast<uint16_t>(n + 1));
      // Entries start at byte 8 and fill the page exactly: 8 + 4 * 126 = 512 for the smallest page
      // size.
      for (uint32_t i = 0; i < per_pair; ++i) {
        uint32_t logical = n * per_pair + i + 1;
        if (logical >= page_limit_) break;
        PutPageRef(a + 8 + 4 * i, Physical(logical), TypeOf(logical));
      }
      std::memcpy(b, a, ps_);
      PutLe32(a + 4, 1);
      PutLe32(b + 4, 2);
    }
  }

  // Relies on the order in which logical pages are numbered, so a change to that order has to be
  // made here as well.
  uint8_t TypeOf(uint32_t logical) const {
    if (logical < first_data_page_) return kPageAcs;
    if (logical < first_variable_page_) return kPageData;
    return kPageVariable;
  }

  void Header(uint8_t* page, uint32_t logical, uint8_t type) {
    PutPageRef(page, logical, type);
    page[4] = 1;
    page[5] = type == kPageData ? 0x80 : 0;
  }

  void WriteCollatingSequences() {
    for (size_t i = 0; i < l_.collatingSequences.size(); ++i) {
      uint32_t logical = 1 + static_cast<uint32_t>(i);
      uint8_t* p = Page(logical);
      Header(p, logical, kPageAcs);
      p[6] = 0xAC;
      // Names are padded with blanks to 8 bytes, and longer ones are cut.
      std::memset(p + 7, ' ', 8);
      const CollatingSequence& acs = l_.collatingSequences[i];
      std::memcpy(p + 7, acs.name.data(), std::min<size_t>(8, acs.name.size()));
      std::memcpy(p + 15, acs.table.data(), 256);
    }
  }

  void WriteDataPages() {
    for (uint32_t d = 0; d < data_pages_; ++d)
      Header(Page(first_data_page_ + d), first_data_page_ + d, kPageData);
    for (size_t i = 0; i < records_.size(); ++i) {
      // Undoes the address arithmetic of PlaceRecords. The quotient is a logical page, which Page
      // turns into its place in the image.
      uint32_t page = address_[i] / ps_;
      uint8_t* slot = Page(page) + address_[i] % ps_;
      if (l_.compressed) {
        PutFragmentRef(slot, first_fragment_[i]);
        slot[4] = 1;
        PutLe16(slot + 5, 1);
      } else {
        PutLe16(slot, 1);
        std::memcpy(slot + 2, records_.data(i), l_.recordLength);
        if (l_.variable) PutFragmentRef(slot + 2 + l_.recordLength, first_fragment_[i]);
      }
      for (size_t k = 0; k < l_.keys.size(); ++k) {
        // Zero means no pair, as a real one starts at offset 6 or later. The test also keeps prev_
        // and next_ from being read for unlinked keys, whose lists are empty.
        if (duplicate_offset_[k] == 0) continue;
        // The chains hold record indexes; they become addresses only here, so a placement changes
        // the pointers but not the order of the chain.
        uint32_t prev = prev_[k][i], next = next_[k][i];
        PutWordSwapped32(slot + duplicate_offset_[k],
                         prev == UINT32_MAX ? kNoAddress : address_[prev]);
        PutWordSwapped32(slot + duplicate_offset_[k] + 4,
                         next == UINT32_MAX ? kNoAddress : address_[next]);
      }
    }
  }

  void WriteVariablePages() {
    if (variable_.empty()) return;
    // Each fragment links to the next of its record; the last links to no page.
    std::vector<FragmentRef> next(records_.size(), FragmentRef{kNoPage, 0xFF});
    // Pages and their fragments are walked backwards so that next already holds the following
    // fragment when a link is written. For a record cut in three, the last piece is written first
    // with a link to no page, and each earlier piece then points to the one written just before.
    for (size_t v = variable_.size(); v-- > 0;) {
      uint32_t logical = first_variable_page_ + static_cast<uint32_t>(v);
      uint8_t* p = Page(logical);
      Header(p, logical, kPageVariable);
      PutLe32(p + 6, 0xFFFFFFFF);
      const std::vector<Fragment>& frags = variable_[v].fragments;
      PutLe16(p + 10, static_cast<uint16_t>(frags.size() + 1));
      // Fragment starts plus the end of the last one. Fragments of 10 and 20 bytes give 12, 26 and
      // 50; the loop at the end stores them from the page's end downwards, at 510, 508 and 506 on
      // a 512-byte page.
      std::vector<uint32_t> at(frags.size() + 1);
      at[0] = kVariableHeader;
      for (size_t f = 0; f < frags.size(); ++f) at[f + 1] = at[f] + 4 + frags[f].length;
      for (size_t f = frags.size(); f-- > 0;) {
        const Fragment& fr = frags[f];
        PutFragmentRef(p + at[f], next[fr.record]);
        std::memcpy(p + at[f] + 4, Stored(fr.record) + fr.from, fr.length);
        next[fr.record] = {logical, static_cast<uint8_t>(f)};
      }
      for (size_t f = 0; f <= frags.size(); ++f) {
        PutLe16(p + ps_ - 2 * (f + 1), static_cast<uint16_t>(at[f]));
      }
    }
  }

  // The layout, records and options are only referred to, so they must outlive the Writer.
  const FileLayout& l_;
  const RecordList& records_;
  const WriteOptions& options_;
  const uint16_t ps_;
  std::vector<uint8_t>* image_ = nullptr;
  size_t segments_ = 0;
  size_t refused_record_ = SIZE_MAX;
  int linked_keys_ = 0;
  uint16_t physical_length_ = 0;
  uint32_t slots_per_page_ = 0;
  uint32_t first_data_page_ = 1;
  uint32_t data_pages_ = 0;
  uint32_t first_variable_page_ = 1;
  uint32_t page_limit_ = 1;
  uint32_t pairs_ = 1;
  RecordList encoded_;  // compressed files: each record's stored image
  std::vector<uint32_t> address_;
  std::vector<FragmentRef> first_fragment_;
  std::vector<VariablePage> variable_;
  // By key, then by record index, with UINT32_MAX where there is no neighbour.
  std::vector<std::vector<uint32_t>> prev_, next_;
  std::vector<uint32_t> unique_;
  std::vector<uint16_t> duplicate_offset_;
};

}  // namespace

// On a refusal `refused_record`, when given, gets the index of the record at fault, or SIZE_MAX
// when the reason lies in the layout, the placement or the total size. On success neither it nor
// `error` is written.
bool WriteDataFile(const FileLayout& layout, const RecordList& records, std::vector<uint8_t>* image,
                   std::string* error, const WriteOptions& options, size_t* refused_record) {
  Writer writer(layout, records, options);
  if (writer.Run(image, error)) return true;
  if (refused_record != nullptr) *refused_record = writer.refused_record();
  return false;
}

}  // namespace vorlent::btrieve
