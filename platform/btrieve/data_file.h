// A Btrieve data file as the record manager reads it: its layout (control record, keys,
// collating sequences), where its pages lie, and the addresses of its live records in address
// order. The records stay where they lie in the file's bytes (a read-only mapping, shared with
// every other process that reads the file): a Get copies one out, putting together the
// fragments of a variable-length record and decoding a compressed one on the way.
//
// ReadDataFile reads a whole file image and checks every record once: it never reads outside
// the image and never follows a chain further than the file could hold: a truncated, corrupt
// or foreign image gives a status (2 damaged, 30 not a Btrieve file or a kind of Btrieve file
// this reader does not read, 42 an old file left open in accelerated mode, 51 a file whose
// owner name allows no access without it) with a note saying why. Reading a record later is
// bounded the same way, since the bytes under a mapping can change.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/btrieve/bytes.h"
#include "platform/btrieve/file_layout.h"
#include "platform/btrieve/mapped_file.h"
#include "platform/btrieve/page_map.h"

namespace vorlent::btrieve {

struct DataFile {
  DataFile() = default;
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  DataFile(DataFile&&) = default;
  DataFile& operator=(DataFile&&) = default;

  FileLayout layout;
  // The file's bytes: a mapping this file keeps alive, or an image that `imageOwner` or the
  // reader's caller keeps.
  std::shared_ptr<const MappedFile> mapping;
  std::shared_ptr<const void> imageOwner;
  Bytes image;
  PageMap pages;
  // Live records' addresses, ascending. Old format: byte offset of the slot; 6.x: logical
  // page * page size + slot offset; 8.x and 9.x: logical page * FileLayout::AddressPageSlots()
  // + slot number. They lie in `ownAddresses` after a read, or in a cache file's mapping.
  std::span<const uint32_t> addresses;
  std::vector<uint32_t> ownAddresses;
  // For the index build only, when the keys cannot be read from the slots themselves
  // (compressed records): each record's first KeyExtent() bytes, decoded.
  std::vector<uint8_t> keyParts;
  // For keys with linked duplicates, for the index build only: each record's place in its
  // duplicate chain (0 the head); empty for other keys.
  std::vector<std::vector<uint32_t>> chainPlace;
  // What the reader noticed without refusing the file (a record count that differs from the
  // control record's), or why it refused it.
  std::string note;

  size_t RecordCount() const { return addresses.size(); }
  // True when the records read are not as many as the control record states.
  bool RecordCountDiffers() const { return RecordCount() != layout.controlRecordCount; }
  uint32_t Address(size_t i) const { return addresses[i]; }
  // The record at `address`, or -1 when no live record starts there.
  long FindAddress(uint32_t address) const;

  // The first bytes of record i, which hold all of its keys: in the file for fixed-length and
  // variable-length records, decoded into `scratch` (kMaxDecodedRecord bytes) for compressed
  // ones. Null when the record no longer reads (the file changed under its mapping).
  const uint8_t* KeyPart(size_t i, uint8_t* scratch) const;
  // Copies record i into `out`, at most `room` bytes of it, and gives its whole length. Status
  // 0, or 2 when the record no longer reads. `part`, when given, is what KeyPart(i) gave for
  // a record that is not compressed, so that the slot is not looked up twice.
  int16_t CopyRecord(size_t i, uint8_t* out, size_t room, uint32_t* length,
                     const uint8_t* part = nullptr) const;
  // Asks for record i's bytes to be brought near, one stage at a time: a walk in key order
  // reads records in an order of the file's own, and fetching the next ones while the caller
  // handles this one hides most of the wait for memory. Stage 0 asks for the slot (reading
  // the address, asked for before); for a variable-length or compressed record stage 1 for
  // its first fragment's page head and directory entry (reading the slot), stage 2 for the
  // fragment itself (reading the entry).
  void Prefetch(size_t i, int stage) const;
  // Asks for the address of record i only, without waiting for it.
  void PrefetchAddress(size_t i) const {
    if (i < addresses.size()) __builtin_prefetch(&addresses[i]);
  }
  // Record i whole, put into `buffer`: for tools and tests, which may allocate.
  int16_t Record(size_t i, std::vector<uint8_t>* buffer) const;
  // True when the file shrank under its mapping: nothing read from it can be trusted.
  bool Damaged() const { return mapping && mapping->Damaged(); }

  // The bytes of the slot at `address`, `length` of them; null when no page holds them.
  const uint8_t* SlotAt(uint32_t address, uint32_t length) const;
  // Where a slot's record starts: after the usage count (new formats) and the system data
  // (8.x files that have it).
  uint32_t RecordOffsetInSlot() const {
    return (layout.format == FileFormat::kOld ? 0 : 2) + layout.systemDataBytes;
  }
};

// Whether a slot's own marks say it holds a record: the in-use byte of a compressed slot, the
// usage count of a new-format one, in an old file anything but zeros after the free-list
// link. The list of deleted records may still hold a slot so marked.
bool SlotMarkedInUse(const FileLayout& layout, const uint8_t* slot);

// Reads `image`, which must outlive `file` (or be `mapping`'s bytes, which file then keeps).
int16_t ReadDataFile(Bytes image, DataFile* file);
int16_t ReadDataFile(std::shared_ptr<const MappedFile> mapping, DataFile* file);
// The layout and pages only, for a file whose records a cache file lists.
int16_t ReadDataFileLayout(std::shared_ptr<const MappedFile> mapping, DataFile* file);

// How many of a file's `file_size` bytes its control record's figures reach, from the file's
// first bytes `head`: an old file lies at page * page size and nothing past its stated page
// count is ever read, so a file larger than that (a sparse one, say) costs no more than its
// stated pages. The whole file for the new formats, whose tables place their pages, and for
// a head that is no old control record.
uint64_t StatedFileBytes(Bytes head, uint64_t file_size);
// The first bytes StatedFileBytes looks at.
inline constexpr size_t kStatedFigureBytes = 0x2A;

// "6.1" for 0x0610: how a new-format version word reads.
std::string VersionName(uint16_t version);
// What an owner name's access code (0..3) allows without the name.
const char* OwnerAccessText(int code);

// Parts of the reader, one file each.
// Reads the current control record into file->layout (keys included, collating sequences of
// old files too). New-format segments name their collating sequence's logical page in
// *acs_pages (one entry per key, per segment; kNoPage for none).
int16_t ReadControlRecord(Bytes image, FileLayout* layout,
                          std::vector<std::vector<uint32_t>>* acs_pages, std::string* note);

}  // namespace vorlent::btrieve
