// Mapping files read-only, each mapping registered with the SIGBUS guard while it lives.
#include "platform/btrieve/mapped_file.h"

#include <sys/mman.h>

#include "platform/btrieve/bus_error_guard.h"

namespace vorlent::btrieve {

std::shared_ptr<const MappedFile> MappedFile::Map(int fd, uint64_t size, bool populate) {
  if (size == 0) return std::shared_ptr<const MappedFile>(new MappedFile(nullptr, 0));
  if (size > SIZE_MAX || !BusErrorGuard::Install()) return nullptr;
  void* p = mmap(nullptr, static_cast<size_t>(size), PROT_READ,
                 MAP_PRIVATE | (populate ? MAP_POPULATE : 0), fd, 0);
  if (p == MAP_FAILED) return nullptr;
  std::shared_ptr<MappedFile> file(new MappedFile(p, static_cast<size_t>(size)));
  file->guard_slot_ = BusErrorGuard::Register(p, file->size_, &file->damaged_);
  if (file->guard_slot_ < 0) return nullptr;
  return file;
}

MappedFile::~MappedFile() {
  // Out of the table before the pages go: their addresses may be mapped again at once, and a
  // fault there must never be taken for this mapping's.
  if (guard_slot_ >= 0) BusErrorGuard::Unregister(guard_slot_);
  if (data_ != nullptr) munmap(data_, size_);
}

}  // namespace vorlent::btrieve
