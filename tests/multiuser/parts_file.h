// A small real Btrieve file for the multi-user tests and benchmarks, written by the project's
// file writer: 32-byte records of a name (zstring, 16 bytes, duplicates allowed, key 0) and a
// number (4-byte integer, unique, key 1), the rest zero.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/btrieve/file_layout.h"
#include "platform/btrieve/file_writer.h"
#include "platform/btrieve/record_list.h"

namespace vorlent::testing {

inline constexpr uint16_t kPartsRecordBytes = 32;

// The record for `name` with number `number`.
inline std::string PartsRecord(const std::string& name, int32_t number) {
  std::string r(kPartsRecordBytes, '\0');
  std::memcpy(r.data(), name.data(), name.size() < 15 ? name.size() : 15);
  std::memcpy(r.data() + 16, &number, 4);
  return r;
}

// Writes the file at `path` with `names` numbered 1, 2, ... in that order; false with *error.
inline bool WritePartsFile(const std::string& path, const std::vector<std::string>& names,
                           std::string* error) {
  using btrieve::KeySegment;
  btrieve::FileLayout layout;
  layout.pageSize = 1024;
  layout.recordLength = kPartsRecordBytes;
  KeySegment name;
  name.offset = 0;
  name.length = 16;
  name.type = btrieve::KeyType::kZstring;
  name.flags = btrieve::key_flag::kDuplicates | btrieve::key_flag::kExtendedType;
  KeySegment number;
  number.offset = 16;
  number.length = 4;
  number.type = btrieve::KeyType::kInteger;
  number.flags = btrieve::key_flag::kExtendedType;
  layout.keys.resize(2);
  layout.keys[0].segments = {name};
  layout.keys[1].segments = {number};
  btrieve::RecordList records;
  for (size_t i = 0; i < names.size(); ++i) {
    records.Add(PartsRecord(names[i], static_cast<int32_t>(i + 1)));
  }
  std::vector<uint8_t> image;
  return btrieve::WriteDataFile(layout, records, &image, error) &&
         btrieve::SaveFileAtomically(path, image, error);
}

}  // namespace vorlent::testing
