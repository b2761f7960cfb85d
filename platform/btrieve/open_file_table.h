// The files a record manager has open: one slot per Open, naming the client that opened it.
// A slot is found only with its serial number and client id, both of which the position block
// carries, so a stale, copied or foreign block finds nothing.
//
// Thread safety: every member may be called from several threads at once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/btrieve/index_cache.h"

namespace vorlent::btrieve {

class OpenFileTable {
 public:
  static constexpr size_t kMaxOpenFiles = 4096;

  OpenFileTable();

  // Adds an open file; false when the table is full.
  bool Add(uint32_t client, std::shared_ptr<const OpenedFile> file, uint32_t* slot,
           uint64_t* serial);
  // The file a block names, or null.
  std::shared_ptr<const OpenedFile> Find(uint32_t slot, uint64_t serial, uint32_t client) const;
  bool Remove(uint32_t slot, uint64_t serial, uint32_t client);
  void RemoveClient(uint32_t client);
  int Count() const;

  void SetNote(uint32_t client, std::string note);
  std::string Note(uint32_t client) const;

 private:
  struct Slot {
    uint64_t serial = 0;
    uint32_t client = 0;
    std::shared_ptr<const OpenedFile> file;
  };
  mutable std::mutex mutex_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  uint64_t next_serial_;
  int count_ = 0;
  std::map<uint32_t, std::string> notes_;
};

}  // namespace vorlent::btrieve
