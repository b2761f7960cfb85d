// The open-file table of a record manager.
#include "platform/btrieve/open_file_table.h"

#include <random>

namespace vorlent::btrieve {

OpenFileTable::OpenFileTable() {
  // Serials start at a random point, so that a block left over from another run of the
  // program never names a file of this one.
  std::random_device seed;
  next_serial_ = (static_cast<uint64_t>(seed()) << 32 | seed()) | 1;
}

bool OpenFileTable::Add(uint32_t client, std::shared_ptr<const OpenedFile> file, uint32_t* slot,
                        uint64_t* serial) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (free_.empty()) {
    if (slots_.size() >= kMaxOpenFiles) return false;
    free_.push_back(static_cast<uint32_t>(slots_.size()));
    slots_.emplace_back();
  }
  *slot = free_.back();
  free_.pop_back();
  *serial = next_serial_++;
  slots_[*slot] = {*serial, client, std::move(file)};
  ++count_;
  return true;
}

std::shared_ptr<const OpenedFile> OpenFileTable::Find(uint32_t slot, uint64_t serial,
                                                      uint32_t client) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (slot >= slots_.size()) return nullptr;
  const Slot& s = slots_[slot];
  if (!s.file || s.serial != serial || s.client != client) return nullptr;
  return s.file;
}

bool OpenFileTable::Remove(uint32_t slot, uint64_t serial, uint32_t client) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (slot >= slots_.size()) return false;
  Slot& s = slots_[slot];
  if (!s.file || s.serial != serial || s.client != client) return false;
  s = {};
  free_.push_back(slot);
  --count_;
  return true;
}

void OpenFileTable::RemoveClient(uint32_t client) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (uint32_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].file && slots_[i].client == client) {
      slots_[i] = {};
      free_.push_back(i);
      --count_;
    }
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
