// Mapping files read-only.
#include "platform/btrieve/mapped_file.h"

#include <sys/mman.h>

namespace vorlent::btrieve {

std::shared_ptr<const MappedFile> MappedFile::Map(int fd, uint64_t size, bool populate) {
  if (size == 0) return std::shared_ptr<const MappedFile>(new MappedFile(nullptr, 0));
  if (size > SIZE_MAX) return nullptr;
  void* p = mmap(nullptr, static_cast<size_t>(size), PROT_READ,
                 MAP_PRIVATE | (populate ? MAP_POPULATE : 0), fd, 0);
  if (p == MAP_FAILED) return nullptr;
  return std::shared_ptr<const MappedFile>(new MappedFile(p, static_cast<size_t>(size)));
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) munmap(data_, size_);
}

}  // namespace vorlent::btrieve
