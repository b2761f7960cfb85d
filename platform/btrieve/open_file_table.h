// The files a record manager has open: one slot per Open, naming the client that opened it.
// A slot is found only with its serial number and client id, both of which the position block
// carries, so a stale, copied or foreign block finds nothing.
//
// Thread safety: every member may be called from several threads at once. A request reads its
// file through a Use, which holds that one slot's lock while it lives: requests on different
// slots never wait for each other nor write a line of memory that another client's request
// reads, and a Close of the slot from another thread waits for the request to end instead of
// taking the file from under it. The slots are allocated in chunks that stay where they are
// until the table goes, so a lookup needs no lock of the whole table.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/btrieve/index_cache.h"

namespace vorlent::btrieve {

class OpenFileTable {
  struct Slot;

 public:
  static constexpr size_t kMaxOpenFiles = 4096;

  // An open file found for one request, held open until the Use ends. Empty when the block
  // named none.
  class Use {
   public:
    Use() = default;
    Use(Use&& other) noexcept : slot_(other.slot_), file_(other.file_) { other.slot_ = nullptr; }
    Use& operator=(Use&&) = delete;
    ~Use();

    explicit operator bool() const { return slot_ != nullptr; }
    const OpenedFile& operator*() const { return *file_; }
    const OpenedFile* operator->() const { return file_; }

   private:
    friend class OpenFileTable;
    Use(Slot* slot, const OpenedFile* file) : slot_(slot), file_(file) {}

    Slot* slot_ = nullptr;  // its lock held while set
    const OpenedFile* file_ = nullptr;
  };

  OpenFileTable();
  ~OpenFileTable();
  OpenFileTable(const OpenFileTable&) = delete;
  OpenFileTable& operator=(const OpenFileTable&) = delete;

  // Adds an open file; false when the table is full.
  bool Add(uint32_t client, std::shared_ptr<const OpenedFile> file, uint32_t* slot,
           uint64_t* serial);
  // The file a block names, or an empty Use.
  Use Find(uint32_t slot, uint64_t serial, uint32_t client) const;
  bool Remove(uint32_t slot, uint64_t serial, uint32_t client);
  void RemoveClient(uint32_t client);
  int Count() const;

  void SetNote(uint32_t client, std::string note);
  std::string Note(uint32_t client) const;

 private:
  struct Slot {
    std::mutex lock;  // guards the rest; taken after the table's mutex where both are
    uint64_t serial = 0;
    uint32_t client = 0;
    std::shared_ptr<const OpenedFile> file;
  };
  static constexpr size_t kChunkSlots = 64;
  using Chunk = std::array<Slot, kChunkSlots>;

  // The slot numbered `slot`, or null when no slot of that number was ever handed out.
  Slot* SlotAt(uint32_t slot) const;
  // Empties `s` (its lock held) and gives its number back; the table's mutex held.
  void Free(Slot& s, uint32_t slot);

  mutable std::mutex mutex_;  // guards what follows, the chunks' allocation included
  // Each chunk is published once, with release order, and freed with the table.
  std::array<std::atomic<Chunk*>, kMaxOpenFiles / kChunkSlots> chunks_{};
  uint32_t slots_used_ = 0;  // slot numbers below this have been handed out
  std::vector<uint32_t> free_;
  uint64_t next_serial_;
  int count_ = 0;
  std::map<uint32_t, std::string> notes_;
};

}  // namespace vorlent::btrieve
