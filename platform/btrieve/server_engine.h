// The record manager of platform/btrieve as the server's executor: every process the server
// serves is a client of one RecordManager, so all of them share its index cache. The manager
// must be one that opens no paths (FileAccess::kDescriptorsOnly) wherever clients may be
// other users.
#pragma once

#include "platform/btrieve/record_manager.h"
#include "platform/btrieve/server.h"

namespace vorlent {

class RecordManagerExecutor : public RequestExecutor {
 public:
  explicit RecordManagerExecutor(btrieve::RecordManager& manager) : manager_(manager) {}
  int16_t Execute(uint32_t client, int16_t operation, uint8_t* position_block, uint8_t* data,
                  uint16_t* data_length, uint8_t* key, uint8_t key_length, uint8_t key_number,
                  int file) override {
    return manager_.Execute(operation, position_block, data, data_length, key, key_length,
                            static_cast<int8_t>(key_number), client, file);
  }
  void CloseClient(uint32_t client) override { manager_.CloseClient(client); }

 private:
  btrieve::RecordManager& manager_;
};

}  // namespace vorlent
