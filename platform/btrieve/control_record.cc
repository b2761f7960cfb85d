// The file control record: which format and version a file is, its page and record sizes, its
// record count and flags, and its keys. Old files keep one control record on page 0 with the
// key segments consecutive from 0x110; new files keep two copies on pages 0 and 1 (the one
// with the larger usage count is current) and find each key's first segment through the key
// attribute table. The control record also tells the record kind (fixed, variable-length or
// data-compressed) and whether an owner name guards the file.
#include <algorithm>
#include <cstring>

#include "platform/btrieve/data_file.h"
#include "platform/btrieve/run_length.h"
#include "platform/btrieve/status.h"

namespace vorlent::btrieve {
namespace {

constexpr uint16_t kFlagVariable = 0x0001;
constexpr uint16_t kFlagBlankTruncation = 0x0002;
constexpr uint16_t kFlagCompressed = 0x0008;
constexpr uint16_t kFlagVariableTailTables = 0x0800;
constexpr int kSegmentBytes = 30;
constexpr int kV8SegmentBytes = 36;
constexpr int kMaxKeys = 119;
constexpr int kMaxKeyLength = 255;
constexpr uint16_t kPreImageMark = 0x4000;
// A compressed slot: the 4-byte pointer to the stored image and the in-use byte; new files add
// the 2-byte usage count. Duplicate pointers follow.
constexpr int kOldCompressedSlot = 5;
constexpr int kNewCompressedSlot = 7;

int16_t Refuse(std::string* note, int16_t status, const std::string& why) {
  *note = why;
  return status;
}

KeyType SegmentType(uint16_t flags, uint8_t code) {
  if (flags & key_flag::kExtendedType) return static_cast<KeyType>(code);
  return (flags & key_flag::kOldBinary) ? KeyType::kOldBinary : KeyType::kString;
}

int SegmentBytes(const FileLayout& layout) {
  return layout.format == FileFormat::kV8 ? kV8SegmentBytes : kSegmentBytes;
}

// Reads the segments of one key starting at `entry` in the control record page.
int16_t ReadKey(Bytes page, uint32_t entry, const FileLayout& layout, KeyDefinition* key,
                std::vector<uint32_t>* acs_pages, int* segments_left, std::string* note) {
  const bool new_format = layout.format == FileFormat::kNew;
  const bool v8 = layout.format == FileFormat::kV8;
  for (;;) {
    if (--*segments_left < 0) return Refuse(note, status::kIoError, "too many key segments");
    const uint8_t* e = page.At(entry, SegmentBytes(layout));
    if (e == nullptr) return Refuse(note, status::kIoError, "key segments run past the page");
    KeySegment s;
    s.uniqueValues = WordSwapped32(e + 0x04);
    s.flags = Le16(e + 0x08);
    uint16_t duplicate_offset = Le16(e + 0x12);
    uint16_t stored_offset = Le16(e + 0x14);
    s.length = Le16(e + 0x16);
    s.type = SegmentType(s.flags, e[0x1C]);
    s.nullValue = e[0x1D];
    // New-format offsets count the slot's 2-byte usage count, except in compressed files,
    // where they are offsets in the decoded record (as 8.x files show; no 6.0 file with
    // records was at hand to say otherwise, and the writer lays them out the same way).
    // 8.x offsets count the system data too.
    const int base =
        layout.format == FileFormat::kOld || layout.compressed ? 0 : 2 + layout.systemDataBytes;
    if (stored_offset < base) {
      return Refuse(note, status::kIoError, "a key segment starts inside the usage count");
    }
    s.offset = static_cast<uint16_t>(stored_offset - base);
    const uint32_t record_end = layout.compressed ? kMaxDecodedRecord : layout.recordLength;
    if (s.length == 0 || uint32_t{s.offset} + s.length > record_end) {
      return Refuse(note, status::kIoError,
                    "a key segment lies outside the record (offset " + std::to_string(s.offset) +
                        ", length " + std::to_string(s.length) + ", in a record of " +
                        std::to_string(record_end) + " bytes)");
    }
    if (!KeyLengthFits(s.type, s.length)) {
      return Refuse(note, status::kIoError, "a key segment has a length its type cannot have");
    }
    if (key->segments.empty() && new_format) key->rootPage = PageRefNumber(e);
    if (key->segments.empty() && v8) key->rootPage = Le32(e);
    if (key->segments.empty() && (s.flags & key_flag::kDuplicates) && duplicate_offset != 0) {
      if (duplicate_offset + 8 > layout.physicalRecordLength) {
        return Refuse(note, status::kIoError, "duplicate pointers lie outside the record slot");
      }
      key->duplicateOffset = duplicate_offset;
    }
    uint32_t acs = kNoPage;
    if (s.flags & key_flag::kAlternate) {
      if (new_format) acs = (static_cast<uint32_t>(e[0x19]) << 16) | Le16(e + 0x1A);
      if (v8) acs = e[0x19] | (e[0x1A] << 8) | (static_cast<uint32_t>(e[0x1B]) << 16);
    }
    acs_pages->push_back(acs);
    key->segments.push_back(s);
    if (key->length() > kMaxKeyLength) return Refuse(note, status::kIoError, "key too long");
    if (!(s.flags & key_flag::kSegmented)) return status::kSuccess;
    entry += SegmentBytes(layout);
  }
}

// Every key's segments: consecutive from 0x110 in old files, through the key attribute table
// (one offset per key) in newer ones.
int16_t ReadKeys(Bytes page, int key_count, uint32_t kat, FileLayout* layout,
                 std::vector<std::vector<uint32_t>>* acs_pages, std::string* note) {
  const bool old_format = layout->format == FileFormat::kOld;
  const uint32_t first = layout->format == FileFormat::kV8 ? 0x198 : 0x110;
  int segments_left = static_cast<int>((page.size() - first) / SegmentBytes(*layout));
  uint32_t entry = first;
  layout->keys.clear();
  acs_pages->clear();
  for (int k = 0; k < key_count; ++k) {
    if (!old_format) {
      const uint8_t* slot = page.At(kat + 2u * k, 2);
      if (slot == nullptr) return Refuse(note, status::kIoError, "key table outside the page");
      entry = Le16(slot);
    }
    KeyDefinition key;
    acs_pages->emplace_back();
    int16_t s = ReadKey(page, entry, *layout, &key, &acs_pages->back(), &segments_left, note);
    if (s != status::kSuccess) {
      *note = "key " + std::to_string(layout->keys.size()) + ": " + *note;
      return s;
    }
    entry += SegmentBytes(*layout) * static_cast<uint32_t>(key.segments.size());
    layout->keys.push_back(std::move(key));
  }
  return status::kSuccess;
}

// The old format's one collating sequence, on page 1.
bool ReadOldCollatingSequence(Bytes image, uint16_t page_size, CollatingSequence* acs) {
  static const uint8_t kSignature[7] = {0, 0, 1, 0, 0, 0, 0xAC};
  const uint8_t* p = image.At(page_size, 15 + 256);
  if (p == nullptr || std::memcmp(p, kSignature, 7) != 0) return false;
  acs->name.assign(reinterpret_cast<const char*>(p + 7), 8);
  while (!acs->name.empty() && (acs->name.back() == ' ' || acs->name.back() == '\0')) {
    acs->name.pop_back();
  }
  std::memcpy(acs->table.data(), p + 15, 256);
  return true;
}

}  // namespace

uint64_t StatedFileBytes(Bytes head, uint64_t file_size) {
  static const uint8_t kOldSignature[4] = {0, 0, 0, 0};
  const uint8_t* h = head.At(0, kStatedFigureBytes);
  if (h == nullptr || std::memcmp(h, kOldSignature, 4) != 0) return file_size;
  const uint64_t stated = uint64_t{WordSwapped32(h + 0x26)} * Le16(h + 0x08);
  // Without a page count or page size the file is refused, and reading it whole costs nothing.
  return stated == 0 ? file_size : std::min(stated, file_size);
}

std::string VersionName(uint16_t version) {
  return std::to_string(version >> 8) + "." + std::to_string((version >> 4) & 0xF);
}

// The access an owner name leaves open without the name, as the access code says.
const char* OwnerAccessText(int code) {
  switch (code) {
    case 0:
      return "no access without the owner name";
    case 1:
      return "reading allowed without the owner name";
    case 2:
      return "no access without the owner name, and the data is encrypted";
    case 3:
      return "reading allowed without the owner name, but the data is encrypted";
    default:
      return "an access code this reader does not know";
  }
}

namespace {

// The checks every current control record passes: not a pre-image file, not left open in
// accelerated mode, and an owner name that allows reading without it.
int16_t CheckAccess(Bytes image, const uint8_t* f, bool owner, FileLayout* layout,
                    std::string* note) {
  // The record manager's copy of the pages a change is about to overwrite starts with the
  // data file's control record, marked, and holds only a few of the pages it counts.
  if ((Le16(f + 0x0A) & kPreImageMark) &&
      static_cast<uint64_t>(layout->pageCount) * layout->pageSize > image.size()) {
    return Refuse(note, status::kNotABtrieveFile,
                  "a pre-image file (the record manager's copy of pages being changed), not a "
                  "data file");
  }
  if (Le16(f + 0x0A) != 0) {
    return Refuse(note, status::kIncompleteAcceleratedAccess,
                  "the file was left open in accelerated mode");
  }
  // The record manager refuses an Open without the owner name unless the access code allows
  // reading; so does this one, and never gets round the protection.
  layout->ownerAccess = owner ? f[0x37] : -1;
  if (owner && layout->ownerAccess != 1) {
    return Refuse(note, status::kInvalidOwner,
                  std::string("an owner name protects the file: ") +
                      OwnerAccessText(layout->ownerAccess) + " (access code " +
                      std::to_string(layout->ownerAccess) + ")");
  }
  return status::kSuccess;
}

bool IsPowerOfTwo(uint32_t n) {
  return n != 0 && (n & (n - 1)) == 0;
}

// 8.x and 9.x: the control record copies are U bytes (two pages, at least 2048), the current
// one has the larger 32-bit count at 0x06, the page size is at 0x2A. What the real files did
// not show is refused rather than read on a guess.
int16_t ReadV8ControlRecord(Bytes image, FileLayout* layout,
                            std::vector<std::vector<uint32_t>>* acs_pages, std::string* note) {
  static const uint8_t kSignature[4] = {'F', 'C', 0, 0};
  layout->format = FileFormat::kV8;
  const uint16_t ps = Le16(image.data() + 0x2A);
  if (ps != 512 && ps != 1024 && ps != 2048 && ps != 4096) {
    return Refuse(note, status::kNotABtrieveFile,
                  "an 8.x or 9.x file with " + std::to_string(ps) +
                      "-byte pages, a page size whose layout is not established");
  }
  const uint32_t u = std::max<uint32_t>(2u * ps, 2048);
  Bytes copies[2] = {image.Sub(0, u), image.Sub(u, u)};
  // Both copies are marked, even one never written: a copy that is not is damaged, and the
  // other may be stale. The larger count is current; copy B wins a tie.
  int current = -1;
  for (int i = 1; i >= 0; --i) {
    const uint8_t* p = copies[i].At(0, 0x200);
    if (p == nullptr || std::memcmp(p, kSignature, 4) != 0 || Le16(p + 4) != 0x0043 ||
        Le16(p + 0x2A) != ps) {
      return Refuse(note, status::kIoError, "a control record copy is missing or damaged");
    }
    if (current < 0 || Le32(p + 6) > Le32(copies[current].data() + 6)) current = i;
  }
  Bytes page = copies[current];
  const uint8_t* f = page.data();
  int version = static_cast<int16_t>(Le16(f + 0x4A));
  const bool owner = version < 0;
  if (owner) version = -version;
  layout->version = static_cast<uint16_t>(version);
  if ((version >> 8) != 8 && (version >> 8) != 9) {
    return Refuse(note, status::kNotABtrieveFile,
                  "version " + VersionName(layout->version) + " files are not read");
  }
  layout->pageSize = ps;
  layout->copyBytes = u;
  layout->pageCount = WordSwapped32(f + 0x26);
  int16_t s = CheckAccess(image, f, owner, layout, note);
  if (s != status::kSuccess) return s;
  layout->recordLength = Le16(f + 0x16);
  layout->physicalRecordLength = Le16(f + 0x18);
  layout->controlRecordCount = WordSwapped32(f + 0x1A);
  layout->freeListHead = Le32(f + 0xA0);
  layout->allocationPairs = Le16(f + 0x4C);
  // Record length 0 marks data compression; byte 0x38 variable-length records.
  layout->compressed = layout->recordLength == 0;
  layout->variable = !layout->compressed && f[0x38] != 0;
  if (f[0x15D] != 0 && f[0x15D] != 3) {
    return Refuse(note, status::kNotABtrieveFile, "a system-data mark that is not known");
  }
  layout->systemDataBytes = f[0x15D] == 3 ? 8 : 0;
  if (layout->variable && layout->systemDataBytes) {
    return Refuse(note, status::kNotABtrieveFile,
                  "variable-length records with system data: a layout not established");
  }
  if (layout->allocationPairs == 0) {
    return Refuse(note, status::kIoError, "no page allocation table");
  }
  if (layout->allocationPairs > 1 && (ps == 512 || ps == 4096)) {
    return Refuse(note, status::kNotABtrieveFile,
                  "several page allocation pairs with " + std::to_string(ps) +
                      "-byte pages: a spacing not established");
  }
  int key_count = Le16(f + 0x14);
  if (key_count > kMaxKeys) return Refuse(note, status::kIoError, "absurd number of keys");
  if (Le16(f + 0x76) != key_count) {
    return Refuse(note, status::kIoError, "the two key counts disagree");
  }
  s = ReadKeys(page, key_count, Le16(f + 0x7A), layout, acs_pages, note);
  if (s != status::kSuccess) return s;

  // The slot must be what its kind and keys give it; 8.x variable-length tails, blank
  // truncation and the like would show here as a slot of another size.
  uint32_t linked = 0;
  for (const KeyDefinition& key : layout->keys) linked += key.linkedDuplicates();
  uint32_t expected = 2u + layout->systemDataBytes + layout->recordLength + 8 * linked;
  if (layout->variable) expected += 6;
  if (layout->compressed) expected = 9u + layout->systemDataBytes + 8 * linked;
  if (layout->physicalRecordLength != expected || expected > ps - 8u) {
    return Refuse(note, status::kNotABtrieveFile,
                  "a record slot of " + std::to_string(layout->physicalRecordLength) +
                      " bytes where its kind and keys give " + std::to_string(expected) +
                      ": a layout not established");
  }
  uint32_t slots = layout->SlotsPerPage();
  if (slots >= 16 && IsPowerOfTwo(slots)) {
    return Refuse(note, status::kNotABtrieveFile,
                  "record addresses with " + std::to_string(slots) +
                      " slots a page: a numbering not established");
  }
  return status::kSuccess;
}

}  // namespace

int16_t ReadControlRecord(Bytes image, FileLayout* layout,
                          std::vector<std::vector<uint32_t>>* acs_pages, std::string* note) {
  const uint8_t* head = image.At(0, 0x110);
  if (head == nullptr)
    return Refuse(note, status::kNotABtrieveFile, "too short for a control record");
  static const uint8_t kNewSignature[4] = {'F', 'C', 0, 0};
  static const uint8_t kOldSignature[4] = {0, 0, 0, 0};
  Bytes page;
  bool owner = false;
  if (std::memcmp(head, kOldSignature, 4) == 0) {
    layout->format = FileFormat::kOld;
    // A negative version means an owner name is set.
    int version = static_cast<int8_t>(head[7]);
    owner = version < 0;
    layout->version = static_cast<uint16_t>(owner ? -version : version);
    if (layout->version < 3 || layout->version > 5) {
      return Refuse(note, status::kNotABtrieveFile,
                    "unknown old-format version " + std::to_string(version));
    }
    layout->pageSize = Le16(head + 0x08);
    page = image.Sub(0, layout->pageSize);
  } else if (std::memcmp(head, kNewSignature, 4) == 0) {
    layout->format = FileFormat::kNew;
    uint16_t size = Le16(head + 0x08);
    int first_version = static_cast<int16_t>(Le16(head + 0x4A));
    if (first_version < 0) first_version = -first_version;
    // 8.x and 9.x keep the page size elsewhere and lay out their pages anew.
    if (size == 0 && (first_version >> 8 == 8 || first_version >> 8 == 9)) {
      return ReadV8ControlRecord(image, layout, acs_pages, note);
    }
    if (first_version >= 0x0700) {
      return Refuse(note, status::kNotABtrieveFile,
                    "version " + VersionName(static_cast<uint16_t>(first_version)) +
                        " files are not read (versions 3 to 6.x, 8.x and 9.x are)");
    }
    // Two copies: the current one has the larger usage count; page 1 wins a tie.
    Bytes copies[2] = {image.Sub(0, size), image.Sub(size, size)};
    int current = -1;
    for (int i = 1; i >= 0; --i) {
      const uint8_t* p = copies[i].At(0, 0x110);
      if (p == nullptr || std::memcmp(p, kNewSignature, 4) != 0 || Le16(p + 0x08) != size) {
        continue;
      }
      if (current < 0 || Le32(p + 4) > Le32(copies[current].data() + 4)) current = i;
    }
    if (current < 0) return Refuse(note, status::kIoError, "no readable control record");
    page = copies[current];
    layout->pageSize = size;
    int version_word = static_cast<int16_t>(Le16(page.data() + 0x4A));
    owner = version_word < 0;
    if (owner) version_word = -version_word;
    layout->version = static_cast<uint16_t>(version_word);
    if (layout->version >= 0x0700) {
      return Refuse(note, status::kNotABtrieveFile,
                    "version " + VersionName(layout->version) +
                        " files are not read (versions 3 to 6.x, 8.x and 9.x are)");
    }
    if ((layout->version & 0xFF00) != 0x0600) {
      return Refuse(note, status::kNotABtrieveFile, "unknown new-format version");
    }
  } else {
    return Refuse(note, status::kNotABtrieveFile, "not a Btrieve data file");
  }

  uint16_t ps = layout->pageSize;
  if (ps < 512 || ps > 4096 || ps % 512 != 0) {
    return Refuse(note, status::kNotABtrieveFile, "page size not a multiple of 512 up to 4096");
  }
  if (page.size() != ps) return Refuse(note, status::kIoError, "control record cut short");
  const uint8_t* f = page.data();
  bool new_format = layout->format == FileFormat::kNew;
  layout->pageCount = WordSwapped32(f + 0x26);
  if (!new_format && Le16(f + 0x22) == 0xFFFF && Le16(f + 0x0A) == 0) {
    return Refuse(note, status::kIoError, "the file is marked as needing recovery");
  }
  int16_t s = CheckAccess(image, f, owner, layout, note);
  if (s != status::kSuccess) return s;
  layout->fileFlags = Le16(f + 0x106);
  layout->compressed = (layout->fileFlags & kFlagCompressed) != 0;
  if (new_format && (layout->fileFlags & kFlagVariableTailTables)) {
    return Refuse(note, status::kNotABtrieveFile, "variable tail allocation tables are not read");
  }
  // Blank truncation means nothing for fixed-length records and adds nothing to a compressed
  // slot; where a variable-length record keeps its count of truncated blanks is not known.
  layout->variable = !layout->compressed && (f[0x38] != 0 || (layout->fileFlags & kFlagVariable));
  if (layout->variable && (f[0x38] == 0xFD || (layout->fileFlags & kFlagBlankTruncation))) {
    return Refuse(note, status::kNotABtrieveFile,
                  "blank truncation of variable-length records is not read");
  }
  layout->recordLength = Le16(f + 0x16);
  layout->physicalRecordLength = Le16(f + 0x18);
  layout->controlRecordCount = WordSwapped32(f + 0x1A);
  layout->freeListHead = WordSwapped32(f + (new_format ? 0x9C : 0x10));
  int needed = (new_format ? 2 : 0) + layout->recordLength + (layout->variable ? 4 : 0);
  if (layout->compressed) needed = new_format ? kNewCompressedSlot : kOldCompressedSlot;
  if ((layout->recordLength == 0 && !layout->compressed) || layout->physicalRecordLength < needed ||
      layout->physicalRecordLength > ps - 6) {
    return Refuse(note, status::kIoError, "record lengths do not fit the page");
  }

  int key_count = Le16(f + 0x14);
  if (key_count > kMaxKeys) return Refuse(note, status::kIoError, "absurd number of keys");
  if (new_format && f[0x76] != key_count) {
    return Refuse(note, status::kIoError, "the two key counts disagree");
  }
  s = ReadKeys(page, key_count, Le16(f + 0x78), layout, acs_pages, note);
  if (s != status::kSuccess) return s;

  // A slot holds the usage count (new files), the fixed part or the compressed record's marks,
  // the variable-part pointer and a pair of duplicate pointers per linked key, and nothing
  // else: every real file agrees. A 6.x file may also reserve pairs for keys added later: its
  // byte 0x74 counts the linked keys' pairs and the reserved ones together, and each key finds
  // its own pair by its offset, so a reserved pair is only room. A slot of another size means
  // one of the figures is wrong, and reading on would cut, pad or shift every record.
  {
    int linked = 0;
    for (const KeyDefinition& key : layout->keys) linked += key.linkedDuplicates();
    const int stated_pairs = new_format ? f[0x74] : linked;
    const bool fits_linked = layout->physicalRecordLength == needed + 8 * linked;
    const bool fits_stated =
        stated_pairs >= linked && layout->physicalRecordLength == needed + 8 * stated_pairs;
    if (!fits_linked && !fits_stated) {
      return Refuse(note, status::kIoError,
                    std::string(layout->compressed ? "a compressed record's" : "a record") +
                        " slot of " + std::to_string(layout->physicalRecordLength) +
                        " bytes where the record length and keys give " +
                        std::to_string(needed + 8 * linked));
    }
  }

  // An old file has at most one collating sequence, for every segment that asks for one.
  if (!new_format) {
    CollatingSequence acs;
    bool have = ReadOldCollatingSequence(image, ps, &acs);
    for (KeyDefinition& key : layout->keys) {
      for (KeySegment& s : key.segments) {
        if (!(s.flags & key_flag::kAlternate)) continue;
        if (!have) return Refuse(note, status::kIoError, "collating sequence missing");
        s.acs = 0;
      }
    }
    if (have) layout->collatingSequences.push_back(acs);
  }
  return status::kSuccess;
}

}  // namespace vorlent::btrieve
