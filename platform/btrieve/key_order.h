// Key order: turns a key's value into an ordered form that compares with memcmp exactly as
// the key sorts, segment by segment, each with its own type, collating sequence, case and
// direction. The index stores ordered forms, so every search and sort is a byte comparison.
//
// Types whose order the file format's public descriptions do not settle (logical, note, lvar,
// old-style binary, and any code this reader does not know) are ordered as byte strings.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/btrieve/file_layout.h"

namespace vorlent::btrieve {

class KeyOrder {
 public:
  KeyOrder(const KeyDefinition& key, const std::vector<CollatingSequence>& acs);

  // Bytes of the ordered form.
  int width() const { return width_; }
  // Bytes of the key's value as the caller sees it: its segments one after another.
  int keyLength() const { return key_length_; }

  // The ordered form of the key of `record` (recordLength bytes at least).
  void FromRecord(const uint8_t* record, uint8_t* out) const;
  // The ordered form of a key value (keyLength() bytes, segments concatenated).
  void FromValue(const uint8_t* value, uint8_t* out) const;
  // The key's value in `record`, segments concatenated (keyLength() bytes).
  void ValueOf(const uint8_t* record, uint8_t* out) const;
  // True when the record's key is null and the record stays out of the index.
  bool Excluded(const uint8_t* record) const;

 private:
  struct Segment {
    KeySegment def;
    const uint8_t* acs;  // the 256-byte table, or null
    bool fold;           // case-insensitive without a collating sequence
    int width;
  };
  void Encode(const Segment& s, const uint8_t* src, uint8_t* out) const;

  std::vector<Segment> segments_;
  int width_ = 0;
  int key_length_ = 0;
  bool null_all_ = false;  // null key: out when every segment is all null bytes
  bool null_any_ = false;  // manual key: out when any segment is
};

}  // namespace vorlent::btrieve
