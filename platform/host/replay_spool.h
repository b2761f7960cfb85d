// What the shell's program writes while a pop-up holds the terminal, kept in order for the
// replay afterwards. The first MiB stays in memory (mapped lazily, so a quiet pop-up costs no
// pages); the rest goes to an unlinked temporary file, so that the amount is bounded by the
// disk, not by memory, and nothing is dropped. Only the host's thread uses it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlent {

class ReplaySpool {
 public:
  static constexpr size_t kMemoryBytes = 1 << 20;

  ReplaySpool() = default;
  ~ReplaySpool();
  ReplaySpool(const ReplaySpool&) = delete;
  ReplaySpool& operator=(const ReplaySpool&) = delete;

  // Keeps `length` more bytes after those kept so far.
  void Append(const char* data, size_t length);
  // Writes everything kept to `fd`, in order, then forgets it.
  void ReplayTo(int fd);
  // Forgets everything kept.
  void Clear();

  uint64_t size() const { return in_memory_ + in_file_; }
  // True when some of the output went to the file.
  bool spilled() const { return in_file_ > 0; }
  // True when bytes were lost because neither memory nor a temporary file could take them (no
  // temporary directory, disk full); the screen must then be repainted from the tracker.
  bool incomplete() const { return incomplete_; }

 private:
  bool OpenFile();

  char* memory_ = nullptr;
  size_t in_memory_ = 0;
  int file_ = -1;
  uint64_t in_file_ = 0;
  bool incomplete_ = false;
};

}  // namespace vorlent
