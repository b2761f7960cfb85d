// The tests' small record manager (toy_record_manager.h). Position block: "TOY" 0, client,
// handle, file number, current record (each 4 bytes, native order).
#include "tests/multiuser/toy_record_manager.h"

#include <cstring>

namespace vorlent::testing {
namespace {

// Copied as raw bytes to and from the caller's position block, which must have room for its 20
// bytes. A current of ~0u means that no record is current yet.
struct Block {
  char magic[4];
  uint32_t client, handle, file, current;
};

// On entry *length is the room in data, on return the number of bytes copied. A 6-byte record with
// room for 4 gives its first 4 bytes, length 4 and status 22.
int16_t Return(const std::string& record, uint8_t* data, uint16_t* length) {
  bool fits = record.size() <= *length;
  uint16_t n = fits ? static_cast<uint16_t>(record.size()) : *length;
  std::memcpy(data, record.data(), n);
  *length = n;
  return fits ? 0 : 22;
}

}  // namespace

// Add files before a client opens one: an open block holds the file's place in the sorted map, and
// a new path that sorts earlier would shift it.
void ToyRecordManager::AddFile(const std::string& path, std::vector<std::string> records) {
  files_[path] = std::move(records);
}

int ToyRecordManager::open_files() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(open_.size());
}

void ToyRecordManager::CloseClient(uint32_t client) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = open_.begin(); it != open_.end();) {
    it = it->first == client ? open_.erase(it) : std::next(it);
  }
}

int16_t ToyRecordManager::Execute(uint32_t client, int16_t operation, uint8_t* position_block,
                                  uint8_t* data, uint16_t* data_length, uint8_t* key,
                                  uint8_t key_length, uint8_t) {
  std::lock_guard<std::mutex> lock(mutex_);
  Block b;
  std::memcpy(&b, position_block, sizeof b);
  if (operation == 0) {
    std::string path(reinterpret_cast<char*>(key),
                     strnlen(reinterpret_cast<char*>(key), key_length));
    auto f = files_.find(path);
    if (f == files_.end()) return 12;
    b = {{'T', 'O', 'Y', 0},
         client,
         next_handle_++,
         static_cast<uint32_t>(std::distance(files_.begin(), f)),
         ~0u};
    open_.insert({client, b.handle});
    std::memcpy(position_block, &b, sizeof b);
    return 0;
  }
  // A block copied from another client fails on client, and one kept from before a close fails on
  // its handle.
  if (std::memcmp(b.magic, "TOY", 4) != 0 || b.client != client ||
      open_.count({client, b.handle}) == 0) {
    return 3;
  }
  const std::vector<std::string>& records = std::next(files_.begin(), b.file)->second;
  const uint32_t count = static_cast<uint32_t>(records.size());
  int16_t status = 0;
  switch (operation) {
    case 1:
      open_.erase({client, b.handle});
      std::memset(position_block, 0, sizeof b);
      return 0;
    case 6:
    case 7: {
      if (b.current == ~0u) return 8;
      bool next = operation == 6;
      if (next ? b.current + 1 >= count : b.current == 0) return 9;
      b.current = next ? b.current + 1 : b.current - 1;
      status = Return(records[b.current], data, data_length);
      break;
    }
    case 12:
    case 13:
      // Checked first, because count - 1 would wrap round to ~0u for an empty file.
      if (count == 0) return 9;
      b.current = operation == 12 ? 0 : count - 1;
      status = Return(records[b.current], data, data_length);
      break;
    case 22:
      if (b.current == ~0u) return 8;
      if (*data_length < 4) return 22;
      std::memcpy(data, &b.current, 4);
      *data_length = 4;
      return 0;
    case 23: {
      uint32_t at;
      if (*data_length < 4) return 22;
      // The record number is taken out before Return overwrites the same buffer with the record.
      std::memcpy(&at, data, 4);
      if (at >= count) return 43;
      b.current = at;
      status = Return(records[at], data, data_length);
      break;
    }
    default:
      return 1;
  }
  // b is a local copy, so a move takes effect only when it is written back here. That includes a
  // 22 from Return: a truncated record still becomes the current one.
  std::memcpy(position_block, &b, sizeof b);
  return status;
}

}  // namespace vorlent::testing
