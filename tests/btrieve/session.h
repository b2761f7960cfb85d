// A test's client of the record manager: one position block, a data buffer and a key buffer,
// with the last record and key kept as strings.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/btrieve/record_manager.h"

namespace vorlent::btrieve {

class Session {
 public:
  explicit Session(RecordManager& manager, uint32_t client = 0)
      : manager_(manager), client_(client) {}

  int16_t Open(const std::string& path) {
    std::memset(key_, 0, sizeof key_);
    std::memcpy(key_, path.data(), std::min(path.size(), sizeof key_ - 1));
    return Call(op::kOpen, 0, 0);
  }
  int16_t Close() { return Call(op::kClose, 0, 0); }
  // Runs `operation` on `key` with a data buffer of `length` bytes (the data length given).
  int16_t Call(int operation, int key, uint16_t length = 65535) {
    data_length = length;
    int16_t s = manager_.Execute(operation, pos, data, &data_length, key_, 255,
                                 static_cast<int8_t>(key), client_);
    record.assign(reinterpret_cast<char*>(data), data_length);
    return s;
  }
  // Get Greater or Equal and the other searches take the value from the key buffer.
  int16_t Search(int operation, int key, const std::string& value) {
    std::memset(key_, 0, sizeof key_);
    std::memcpy(key_, value.data(), std::min(value.size(), sizeof key_));
    return Call(operation, key);
  }
  uint32_t Position() {
    uint32_t p = 0;
    if (Call(op::kGetPosition, 0) == 0) std::memcpy(&p, data, 4);
    return p;
  }
  int16_t Direct(uint32_t position, int key) {
    std::memcpy(data, &position, 4);
    return Call(op::kGetDirect, key);
  }
  // The key buffer's first `n` bytes.
  std::string KeyBuffer(size_t n) const {
    return std::string(reinterpret_cast<const char*>(key_), n);
  }
  // The zero-terminated text at `offset` of the last record.
  std::string Text(size_t offset) const {
    if (offset >= record.size()) return "";
    return std::string(record.c_str() + offset);
  }

  uint8_t pos[kPositionBlockBytes] = {};
  uint8_t data[65535] = {};
  uint16_t data_length = 0;
  std::string record;

 private:
  RecordManager& manager_;
  uint32_t client_;
  uint8_t key_[255] = {};
};

}  // namespace vorlent::btrieve
