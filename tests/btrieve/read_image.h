// Reads a file image as the record manager does at Open: its status, and the note that says
// why a file was refused.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/btrieve/data_file.h"

namespace vorlent::btrieve {

// A whole file's bytes (empty when it cannot be read).
inline std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

// Writes `bytes` as the whole of the file at `path`, made or cut to them.
inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

inline int16_t ReadImage(const std::vector<uint8_t>& image, std::string* note = nullptr) {
  DataFile file;
  int16_t s = ReadDataFile(Bytes(image.data(), image.size()), &file);
  if (note) *note = file.note;
  return s;
}

// Every record of `file` in physical order, read as a Get reads it.
inline std::vector<std::string> AllRecords(const DataFile& file) {
  std::vector<std::string> records;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < file.RecordCount(); ++i) {
    EXPECT_EQ(file.Record(i, &bytes), 0) << "record " << i;
    records.emplace_back(bytes.begin(), bytes.end());
  }
  return records;
}

}  // namespace vorlent::btrieve
