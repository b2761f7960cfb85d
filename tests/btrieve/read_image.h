// Reads a file image as the record manager does at Open: its status, and the note that says
// why a file was refused.
#pragma once

#include <string>
#include <vector>

#include "platform/btrieve/data_file.h"

namespace vorlent::btrieve {

inline int16_t ReadImage(const std::vector<uint8_t>& image, std::string* note = nullptr) {
  DataFile file;
  int16_t s = ReadDataFile(Bytes(image.data(), image.size()), &file);
  if (note) *note = file.note;
  return s;
}

}  // namespace vorlent::btrieve
