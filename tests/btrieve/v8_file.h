// A small 8.x file laid out by hand, as the real files of that version are: two control
// record copies of U = 2048 bytes (copy B current, copy A stale), one allocation pair at 4U,
// a data page and a variable page. Records carry system data; key 0 is a string with linked
// duplicates. Fixed-length (16-byte records) or data-compressed.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/btrieve/bytes.h"

namespace vorlent::btrieve {

struct V8File {
  static constexpr uint32_t kPage = 1024, kCopy = 2048;
  static constexpr uint32_t kDataPhysical = 12, kVariablePhysical = 13;
  static constexpr uint32_t kNone = 0xFFFFFFFF;

  bool compressed;
  uint32_t slot_bytes;
  std::vector<uint8_t> image = std::vector<uint8_t>((kVariablePhysical + 1) * kPage, 0);
  std::vector<std::string> records;  // in slot order; records 0 and 2 share their key

  explicit V8File(bool compressed_records) : compressed(compressed_records) {
    slot_bytes = compressed ? 9 + 8 + 8 : 2 + 8 + 16 + 8;
    records = {std::string("beta") + std::string(12, '.'), std::string("alfa") + "-one-record-",
               std::string("beta") + std::string(12, ' ')};
    if (compressed) records[2] += std::string(300, ' ') + "end";
    for (uint32_t copy : {0u, kCopy}) ControlRecord(copy, copy ? 2 : 1);
    PutLe16(&image[0x0A], 0x4000);  // copy A is stale
    for (uint32_t copy : {4 * kCopy, 5 * kCopy}) Allocation(copy, copy == 4 * kCopy ? 2 : 1);
    uint8_t* d = Page(kDataPhysical, 1, 0x0044);
    PutLe16(d + 6, 0x8001);
    uint8_t* v = Page(kVariablePhysical, 2, 0x0056);
    std::memset(v + 8, 0xFF, 5);
    v[13] = 0;
    uint16_t at = 16;
    for (uint32_t i = 0; i < records.size(); ++i) {
      uint8_t* slot = d + 8 + i * slot_bytes;
      const std::string& r = records[i];
      uint8_t* system = slot + (compressed ? 9 : 2);
      PutLe32(system, 0x1000 + i);  // rising, as real system data does
      if (compressed) {
        PutLe32(slot, 2);
        PutLe16(slot + 4, static_cast<uint16_t>(i));
        slot[6] = 1;
        PutLe16(slot + 7, 1);
        // one literal item and, for the long record, a run
        std::string items = Count(r.size() > 16 ? 16 : r.size()) + r.substr(0, 16);
        if (r.size() > 16) items += Count(300) + " " + Count(3) + "end";
        PutLe32(v + at, kNone);  // no next fragment
        PutLe16(v + at + 4, 0);
        std::memcpy(v + at + 6, items.data(), items.size());
        PutLe16(v + kPage - 2 * (i + 1), at);
        at = static_cast<uint16_t>(at + 6 + items.size());
      } else {
        PutLe16(slot, 1);
        std::memcpy(slot + 10, r.data(), r.size());
      }
    }
    PutLe16(v + 14, static_cast<uint16_t>(records.size() + 1));
    PutLe16(v + kPage - 2 * (records.size() + 1), at);
    // the duplicate chain of "beta": slot 0, then slot 2
    const uint32_t pair = compressed ? 17 : 26;
    Chain(d, 0, pair, kNone, FirstAddress() + 2);
    Chain(d, 1, pair, kNone, kNone);
    Chain(d, 2, pair, FirstAddress(), kNone);
  }

  // The address of slot 0 of logical page 1: page * M, M the power of two (at least 16) not
  // below the slots a page holds (29 fixed, 40 compressed ones here).
  uint32_t FirstAddress() const {
    uint32_t m = 16;
    while (m < (kPage - 8) / slot_bytes) m *= 2;
    return m;
  }

  static std::string Count(size_t n) {
    return std::string{static_cast<char>(n & 0xFF), static_cast<char>(n >> 8)};
  }

  uint8_t* Page(uint32_t physical, uint32_t logical, uint16_t type) {
    uint8_t* p = &image[physical * kPage];
    PutLe32(p, logical);
    PutLe16(p + 4, type);
    return p;
  }

  void Chain(uint8_t* page, uint32_t slot, uint32_t pair, uint32_t prev, uint32_t next) {
    PutLe32(page + 8 + slot * slot_bytes + pair, prev);
    PutLe32(page + 8 + slot * slot_bytes + pair + 4, next);
  }

  void ControlRecord(uint32_t at, uint32_t count) {
    uint8_t* f = &image[at];
    std::memcpy(f, "FC\0\0", 4);
    PutLe16(f + 0x04, 0x0043);
    PutLe32(f + 0x06, count);
    PutLe16(f + 0x14, 1);
    PutLe16(f + 0x16, compressed ? 0 : 16);
    PutLe16(f + 0x18, static_cast<uint16_t>(slot_bytes));
    PutWordSwapped32(f + 0x1A, 3);
    PutWordSwapped32(f + 0x26, 3);
    PutLe16(f + 0x2A, kPage);
    f[0x38] = compressed ? 0xFF : 0;
    PutLe16(f + 0x4A, 0x0800);
    PutLe16(f + 0x4C, 1);
    PutLe16(f + 0x72, static_cast<uint16_t>(compressed ? 17 : 26));
    PutLe16(f + 0x74, 1);
    PutLe16(f + 0x76, 1);
    PutLe16(f + 0x78, 1);
    PutLe16(f + 0x7A, 0x07A8);
    PutLe32(f + 0x9C, kNone);
    PutLe32(f + 0xA0, kNone);
    f[0x15D] = 3;
    PutLe16(f + 0x7A8, 0x198);
    uint8_t* k = f + 0x198;
    PutLe32(k, kNone);  // no index pages
    PutWordSwapped32(k + 0x04, 2);
    PutLe16(k + 0x08, 0x0103);
    PutLe16(k + 0x12, static_cast<uint16_t>(compressed ? 17 : 26));
    PutLe16(k + 0x14, compressed ? 0 : 10);
    PutLe16(k + 0x16, 4);
    k[0x1E] = 0x80;
  }

  void Allocation(uint32_t at, uint32_t count) {
    uint8_t* p = &image[at];
    p[0] = 1;
    p[3] = 'P';
    PutLe16(p + 4, 0x0050);
    PutLe32(p + 6, count);
    std::memset(p + 10, 0xFF, 2);
    p[12] = 7;
    const uint32_t entries = 5 * kCopy / 32 - 2 * kCopy / kPage;
    for (uint32_t j = 0; j < entries; ++j) {
      uint8_t* e = p + 20 + 6 * j;
      PutLe32(e, 0xFFFFFFFE);
      PutLe16(e + 4, 0);
    }
    PutLe32(p + 20, kDataPhysical);
    PutLe16(p + 24, 0x0044);
    PutLe32(p + 26, kVariablePhysical);
    PutLe16(p + 30, 0x0056);
  }
};

}  // namespace vorlent::btrieve
