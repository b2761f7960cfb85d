// The open-file table of a record manager.
#include "platform/btrieve/open_file_table.h"

#include <random>

namespace vorlent::btrieve {

OpenFileTable::Use::~Use() {
  // An empty or moved-from Use has a null slot_, so each lock taken in Find is released exactly
  // once.
  if (slot_ != nullptr) slot_->lock.unlock();
}

OpenFileTable::OpenFileTable() {
  // Serials start at a random point, so that a block left over from another run of the
  // program never names a file of this one.
  std::random_device seed;
  // The low bit is set so that the first serial is never 0, the value Free leaves in an emptied
  // slot.
  next_serial_ = (static_cast<uint64_t>(seed()) << 32 | seed()) | 1;
}

OpenFileTable::~OpenFileTable() {
  // Every Use must have ended by now, since its destructor unlocks a mutex that lies inside a
  // chunk.
  for (std::atomic<Chunk*>& chunk : chunks_) delete chunk.load(std::memory_order_relaxed);
}

OpenFileTable::Slot* OpenFileTable::SlotAt(uint32_t slot) const {
  if (slot >= kMaxOpenFiles) return nullptr;
  // Pairs with the release store in Add: a thread that sees the pointer without holding mutex_
  // also sees the chunk's slots constructed. Slot 130, for example, is entry 2 of chunk 2.
  Chunk* chunk = chunks_[slot / kChunkSlots].load(std::memory_order_acquire);
  return chunk ? &(*chunk)[slot % kChunkSlots] : nullptr;
}

bool OpenFileTable::Add(uint32_t client, std::shared_ptr<const OpenedFile> file, uint32_t* slot,
                        uint64_t* serial) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (free_.empty()) {
    if (slots_used_ >= kMaxOpenFiles) return false;
    std::atomic<Chunk*>& chunk = chunks_[slots_used_ / kChunkSlots];
    if (chunk.load(std::memory_order_relaxed) == nullptr) {
      chunk.store(new Chunk, std::memory_order_release);
    }
    free_.push_back(slots_used_++);
  }
  *slot = free_.back();
  free_.pop_back();
  *serial = next_serial_++;
  Slot& s = *SlotAt(*slot);
  // The table's mutex does not keep Find out, which takes only the slot's lock and may be checking
  // an old block against this reused number.
  std::lock_guard<std::mutex> slot_lock(s.lock);
  s.serial = *serial;
  s.client = client;
  s.file = std::move(file);
  ++count_;
  return true;
}

OpenFileTable::Use OpenFileTable::Find(uint32_t slot, uint64_t serial, uint32_t client) const {
  Slot* s = SlotAt(slot);
  if (s == nullptr) return {};
  s->lock.lock();
  // The file is tested first because an emptied slot holds serial 0 and client 0, which a zeroed
  // block would match.
  if (!s->file || s->serial != serial || s->client != client) {
    s->lock.unlock();
    return {};
  }
  // The lock stays held and passes to the Use, so a thread must end its Use before it calls Remove
  // or RemoveClient on that slot, or it waits for itself.
  return Use(s, s->file.get());
}

void OpenFileTable::Free(Slot& s, uint32_t slot) {
  s.serial = 0;
  s.client = 0;
  s.file.reset();
  free_.push_back(slot);
  --count_;
}

bool OpenFileTable::Remove(uint32_t slot, uint64_t serial, uint32_t client) {
  std::lock_guard<std::mutex> lock(mutex_);
  Slot* s = SlotAt(slot);
  if (s == nullptr) return false;
  std::lock_guard<std::mutex> slot_lock(s->lock);
  if (!s->file || s->serial != serial || s->client != client) return false;
  Free(*s, slot);
  return true;
}

void OpenFileTable::RemoveClient(uint32_t client) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Numbers below slots_used_ always have a chunk, so SlotAt cannot return null here.
  for (uint32_t i = 0; i < slots_used_; ++i) {
    Slot& s = *SlotAt(i);
    std::lock_guard<std::mutex> slot_lock(s.lock);
    if (s.file && s.client == client) Free(s, i);
  }
  notes_.erase(client);
}

int OpenFileTable::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

void OpenFileTable::SetNote(uint32_t client, std::string note) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (note.empty()) {
    notes_.erase(client);
  } else {
    notes_[client] = std::move(note);
  }
}

std::string OpenFileTable::Note(uint32_t client) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = notes_.find(client);
  return it == notes_.end() ? std::string() : it->second;
}

}  // namespace vorlent::btrieve
