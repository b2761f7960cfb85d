// What a Btrieve data file holds, as the reader finds it and the writer lays it out: the
// control record's figures, the keys with their segments, the collating sequences, and the
// live records with their 4-byte addresses.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlent::btrieve {

// Key segment flags.
namespace key_flag {
inline constexpr uint16_t kDuplicates = 0x001;
inline constexpr uint16_t kModifiable = 0x002;
inline constexpr uint16_t kOldBinary = 0x004;
inline constexpr uint16_t kNull = 0x008;
inline constexpr uint16_t kSegmented = 0x010;
inline constexpr uint16_t kAlternate = 0x020;
inline constexpr uint16_t kDescending = 0x040;
inline constexpr uint16_t kRepeatingDuplicates = 0x080;
inline constexpr uint16_t kExtendedType = 0x100;
inline constexpr uint16_t kManual = 0x200;
inline constexpr uint16_t kCaseInsensitive = 0x400;
}  // namespace key_flag

// Extended key types.
enum class KeyType : uint8_t {
  kString = 0,
  kInteger = 1,
  kFloat = 2,
  kDate = 3,
  kTime = 4,
  kDecimal = 5,
  kMoney = 6,
  kLogical = 7,
  kNumeric = 8,
  kBfloat = 9,
  kLstring = 10,
  kZstring = 11,
  kNote = 12,
  kLvar = 13,
  kUnsignedBinary = 14,
  kAutoincrement = 15,
  // Not an extended code: the old-style binary type (flag 0x004 without 0x100).
  kOldBinary = 0xFE,
};

const char* KeyTypeName(KeyType type);

// False for a segment length that its type cannot have (a float of 3 bytes, say).
bool KeyLengthFits(KeyType type, int length);

struct CollatingSequence {
  std::string name;  // up to 8 characters, trailing blanks dropped
  std::array<uint8_t, 256> table{};
};

struct KeySegment {
  uint16_t offset = 0;  // in the record, from 0
  uint16_t length = 0;
  uint16_t flags = 0;
  KeyType type = KeyType::kString;
  uint8_t nullValue = 0;
  int acs = -1;               // index into FileLayout::collatingSequences, -1 for none
  uint32_t uniqueValues = 0;  // as the file states it
};

struct KeyDefinition {
  std::vector<KeySegment> segments;
  uint16_t duplicateOffset = 0;  // offset in the slot of the (previous, next) pointer pair; 0 none
  uint32_t rootPage = 0xFFFFFF;  // new format: the root of Btrieve's own index for the key
  uint16_t flags() const { return segments.empty() ? 0 : segments[0].flags; }
  bool duplicates() const { return (flags() & key_flag::kDuplicates) != 0; }
  bool linkedDuplicates() const { return duplicates() && duplicateOffset != 0; }
  int length() const {
    int n = 0;
    for (const KeySegment& s : segments) n += s.length;
    return n;
  }
};

// kOld: Btrieve 3 to 5; kNew: 6.x; kV8: 8.x and 9.x, whose pages, pointers and record
// addresses are laid out differently again.
enum class FileFormat { kOld, kNew, kV8 };

struct FileLayout {
  FileFormat format = FileFormat::kNew;
  uint16_t version = 0;  // old: the major number (3..5); new: 0x0600, 0x0610, 0x0800, 0x0900
  uint16_t pageSize = 0;
  uint16_t recordLength = 0;  // the fixed part
  uint16_t physicalRecordLength = 0;
  bool variable = false;
  // Data-compressed: each slot points to the record's whole stored image in variable pages;
  // recordLength is what the control record says (0 in real files) and records have any
  // length that holds their keys.
  bool compressed = false;
  uint16_t fileFlags = 0;
  // The owner name's access code (0..3) when one is set, else -1. Only code 1 (reading
  // allowed without the name) is ever opened.
  int ownerAccess = -1;
  uint32_t controlRecordCount = 0;  // the record count the control record states
  uint32_t pageCount = 0;           // as the control record states it
  // The head of the list of free slots, as the current control record gives it.
  uint32_t freeListHead = 0xFFFFFFFF;
  // 8.x and 9.x: the bytes of one control-record or allocation-table copy, the allocation
  // table's pairs, and the 8 system-data bytes a slot holds before the record (0 without).
  uint32_t copyBytes = 0;
  uint16_t allocationPairs = 0;
  uint16_t systemDataBytes = 0;
  std::vector<KeyDefinition> keys;
  std::vector<CollatingSequence> collatingSequences;

  // Bytes of a data or variable page's header.
  uint32_t PageHeaderBytes() const { return format == FileFormat::kV8 ? 8 : 6; }
  // Record slots on a data page.
  uint32_t SlotsPerPage() const {
    return physicalRecordLength ? (pageSize - PageHeaderBytes()) / physicalRecordLength : 0;
  }
  // 8.x record addresses are page * AddressPageSlots() + slot: the smallest power of two not
  // below the slots a page holds, but at least 16.
  uint32_t AddressPageSlots() const {
    uint32_t m = 16;
    while (m < SlotsPerPage()) m *= 2;
    return m;
  }

  // One past the last record byte that any key segment covers.
  uint32_t KeyExtent() const {
    uint32_t end = 0;
    for (const KeyDefinition& k : keys) {
      for (const KeySegment& s : k.segments) end = std::max<uint32_t>(end, s.offset + s.length);
    }
    return end;
  }
};

}  // namespace vorlent::btrieve
