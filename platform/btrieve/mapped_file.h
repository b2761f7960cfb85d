// A file mapped read-only into memory, so that its bytes are the page cache's and shared by
// every process that reads the file, instead of a private copy in each.
//
// A mapped file can shrink under the mapping (another program truncates it). Reading a page
// past the new end would raise SIGBUS and end the process; instead a handler, installed with
// the first mapping, puts zeros from the lost page to the mapping's end and marks the mapping
// damaged. Every reader therefore sees bytes (zeros where the file is gone), and checks
// Damaged() after reading to learn that what it read cannot be trusted. The bytes after the
// new end in the page that holds it read as zeros without a fault, so without the mark: a
// reader learns of a cut there only from the file's size.
//
// Thread safety: a MappedFile is immutable apart from its damage mark, which any thread may
// set (through the handler) and read.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/btrieve/bytes.h"

namespace vorlent::btrieve {

class MappedFile {
 public:
  // Maps the first `size` bytes of `fd` (which stays the caller's); null when the mapping
  // cannot be made, or cannot be guarded (too many mappings at once). A size of 0 gives an
  // empty mapping. `populate` asks for the page tables
  // to be filled at once, for a file that is about to be read whole.
  static std::shared_ptr<const MappedFile> Map(int fd, uint64_t size, bool populate = false);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  Bytes bytes() const { return Bytes(static_cast<const uint8_t*>(data_), size_); }
  // True once part of the mapping was found gone: the file shrank under it.
  bool Damaged() const { return damaged_.load(std::memory_order_acquire); }

 private:
  MappedFile(void* data, size_t size) : data_(data), size_(size) {}
  void* data_;
  size_t size_;
  std::atomic<bool> damaged_{false};
  // The mapping's place in the guard's table; -1 while it has none.
  int guard_slot_ = -1;
};

}  // namespace vorlent::btrieve
