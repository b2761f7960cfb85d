// Small data files for the operation tests, written by the writer into a temporary folder.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/btrieve/file_writer.h"
#include "tests/btrieve/temp_dir.h"

namespace vorlent::btrieve {

// Records of 16 bytes: 4-byte id (insertion number), 4-byte signed number (key 0, duplicates
// allowed), 8-byte name (key 1, zstring, unique).
struct NumbersFile {
  static constexpr uint16_t kRecordLength = 16;

  explicit NumbersFile(const std::vector<int32_t>& numbers, uint16_t page_size = 512) {
    layout.pageSize = page_size;
    layout.recordLength = kRecordLength;
    KeyDefinition number;
    KeySegment s;
    s.offset = 4;
    s.length = 4;
    s.type = KeyType::kInteger;
    s.flags = key_flag::kDuplicates;
    number.segments.push_back(s);
    KeyDefinition name;
    // The number key already holds its own copy of `s`, so refilling it here for the name key
    // leaves that one unchanged.
    s.offset = 8;
    s.length = 8;
    s.type = KeyType::kZstring;
    s.flags = 0;
    name.segments.push_back(s);
    layout.keys = {number, name};
    // The id is the index in `numbers`: {10, 20, 30} gives ids 0, 1 and 2.
    for (size_t i = 0; i < numbers.size(); ++i)
      records.Add(Record(static_cast<uint32_t>(i), numbers[i]));
    std::string error;
    WriteDataFile(layout, records, &image, &error);
    path = dir.File("NUMBERS.DAT");
    SaveFileAtomically(path, image, &error);
  }

  static std::string Record(uint32_t id, int32_t number) {
    std::string r(kRecordLength, '\0');
    std::memcpy(&r[0], &id, 4);
    std::memcpy(&r[4], &number, 4);
    std::string name = "n" + std::to_string(id);
    // At most 7 bytes are copied, so the eighth stays the terminating zero. Names are unique only
    // for ids below 1000000: "n1000000" is cut to "n100000", the name of id 100000.
    std::memcpy(&r[8], name.data(), std::min<size_t>(name.size(), 7));
    return r;
  }
  static uint32_t Id(const std::string& record) {
    // Stays the answer for a record shorter than 4 bytes, so it does not pass for id 0.
    uint32_t id = UINT32_MAX;
    if (record.size() >= 4) std::memcpy(&id, record.data(), 4);
    return id;
  }
  static std::string Key(int32_t number) {
    return std::string(reinterpret_cast<char*>(&number), 4);
  }

  // Removed with its files when this object is destroyed, so `path` is usable only while the
  // object lives.
  TempDir dir;
  FileLayout layout;
  RecordList records;
  std::vector<uint8_t> image;
  std::string path;
};

}  // namespace vorlent::btrieve
