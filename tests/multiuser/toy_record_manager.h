// A record manager small enough to read at a glance, for the server tests: named files of
// fixed records in memory, the state of an open file kept in the caller's position block, and
// the statuses of the real one for what it does (3, 9, 12, 22, 43).
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/btrieve/server.h"

namespace vorlent::testing {

class ToyRecordManager : public RequestExecutor {
 public:
  void AddFile(const std::string& path, std::vector<std::string> records);
  int16_t Execute(uint32_t client, int16_t operation, uint8_t* position_block, uint8_t* data,
                  uint16_t* data_length, uint8_t* key, uint8_t key_length,
                  uint8_t key_number) override;
  void CloseClient(uint32_t client) override;
  int open_files() const;

 private:
  std::map<std::string, std::vector<std::string>> files_;
  mutable std::mutex mutex_;
  std::set<std::pair<uint32_t, uint32_t>> open_;  // (client, handle)
  uint32_t next_handle_ = 1;
};

}  // namespace vorlent::testing
