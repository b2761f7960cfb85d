// How much of a file is in the page cache: what reading it touched, holes included (a hole
// that was read takes memory as any page does).
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vorlent::btrieve {

// Bytes of the file at `path` that are in the page cache; UINT64_MAX when it cannot be looked at,
// so that no bound passes unchecked.
inline uint64_t CachedBytes(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return UINT64_MAX;
  const off_t size = lseek(fd, 0, SEEK_END);
  if (size <= 0) {
    close(fd);
    return size == 0 ? 0 : UINT64_MAX;
  }
  void* p = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) return UINT64_MAX;
  const long page = sysconf(_SC_PAGESIZE);
  std::vector<unsigned char> in_core((static_cast<size_t>(size) + page - 1) / page);
  const bool known = mincore(p, static_cast<size_t>(size), in_core.data()) == 0;
  munmap(p, static_cast<size_t>(size));
  uint64_t n = 0;
  for (unsigned char c : in_core) n += c & 1;
  return known ? n * static_cast<uint64_t>(page) : UINT64_MAX;
}

}  // namespace vorlent::btrieve
