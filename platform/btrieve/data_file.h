// A Btrieve data file read into memory: its layout (control record, keys, collating
// sequences) and every live record with its 4-byte address, in address order.
//
// ReadDataFile parses a whole file image. It never reads outside the image and never follows
// a chain further than the file could hold: a truncated, corrupt or foreign image gives a
// status (2 damaged, 30 not a Btrieve file or a kind of Btrieve file this reader does not
// read, 42 an old file left open in accelerated mode, 51 a file whose owner name allows no
// access without it) with a note saying why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/btrieve/bytes.h"
#include "platform/btrieve/file_layout.h"

namespace vorlent::btrieve {

struct RecordRef {
  // Old format: byte offset of the slot; 6.x: logical page * page size + slot offset; 8.x and
  // 9.x: logical page * FileLayout::AddressPageSlots() + slot number.
  uint32_t address;
  uint32_t length;  // the whole record, fixed part and variable part, or decoded
  uint64_t offset;  // where its bytes start in DataFile::recordBytes
};

struct DataFile {
  FileLayout layout;
  std::vector<uint8_t> recordBytes;
  std::vector<RecordRef> records;  // ascending addresses
  // Non-zero when every record is this long and record i starts at i * fixedLength.
  uint32_t fixedLength = 0;
  // For keys with linked duplicates: each record's place in its duplicate chain (0 the head);
  // empty for other keys.
  std::vector<std::vector<uint32_t>> chainPlace;
  // What the reader noticed without refusing the file (a record count that differs from the
  // control record's), or why it refused it.
  std::string note;

  const uint8_t* RecordData(size_t i) const {
    return recordBytes.data() + (fixedLength ? i * fixedLength : records[i].offset);
  }
  uint32_t RecordLength(size_t i) const { return fixedLength ? fixedLength : records[i].length; }
  // The record at `address`, or -1 when no live record starts there.
  long FindAddress(uint32_t address) const;
};

int16_t ReadDataFile(Bytes image, DataFile* file);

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
