// What the record manager keeps in the caller's 128-byte position block: which open file the
// block names (a table slot and a serial number that is never reused, so a closed file's block
// cannot name a later one), the client that opened it, and the current position: key, place
// in that key's order, and record.
//
//   0   4  tag "VLPB"
//   4   4  slot in the open-file table
//   8   8  serial number of the open
//   16  4  client id
//   20  2  key of the current position, -1 when there is none
//   22  2  flags: bit 0 set while there is a current record
//   24  4  place in the key's order (kNotIndexed: the record is not in that key)
//   28  4  record number
//   32..127 zero when opened, never read
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/btrieve/bytes.h"

namespace vorlent::btrieve {

struct PositionBlock {
  uint32_t slot = 0;
  uint64_t serial = 0;
  uint32_t client = 0;
  int16_t key = -1;
  bool hasRecord = false;
  uint32_t rank = 0;
  uint32_t record = 0;

  static constexpr uint8_t kTag[4] = {'V', 'L', 'P', 'B'};

  // False when the block carries no tag: it names no open file.
  static bool Read(const uint8_t* block, PositionBlock* out) {
    if (std::memcmp(block, kTag, 4) != 0) return false;
    out->slot = Le32(block + 4);
    out->serial =
        static_cast<uint64_t>(Le32(block + 8)) | (static_cast<uint64_t>(Le32(block + 12)) << 32);
    out->client = Le32(block + 16);
    out->key = static_cast<int16_t>(Le16(block + 20));
    out->hasRecord = (Le16(block + 22) & 1) != 0;
    out->rank = Le32(block + 24);
    out->record = Le32(block + 28);
    return true;
  }
  // The whole block, as an Open leaves it.
  void Write(uint8_t* block) const {
    std::memset(block, 0, 128);
    std::memcpy(block, kTag, 4);
    PutLe32(block + 4, slot);
    PutLe32(block + 8, static_cast<uint32_t>(serial));
    PutLe32(block + 12, static_cast<uint32_t>(serial >> 32));
    PutLe32(block + 16, client);
    WritePosition(block);
  }
  // The current position only (bytes 20..31): what a request on an open file changes. The
  // tag and the open file's identity stay as the request found and checked them.
  void WritePosition(uint8_t* block) const {
    PutLe16(block + 20, static_cast<uint16_t>(key));
    PutLe16(block + 22, hasRecord ? 1 : 0);
    PutLe32(block + 24, rank);
    PutLe32(block + 28, record);
  }
};

}  // namespace vorlent::btrieve
