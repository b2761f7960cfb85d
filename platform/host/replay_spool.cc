// The replay's memory and its overflow file.
#include "platform/host/replay_spool.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/terminal_writer.h"

namespace vorlent {
namespace {

// Writes all of `data` to a regular file; false on an error (disk full).
bool WriteFile(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

ReplaySpool::~ReplaySpool() {
  if (file_ >= 0) ::close(file_);
  if (memory_ != nullptr) ::munmap(memory_, kMemoryBytes);
}

// The file has no name from the start where the file system allows (O_TMPFILE), else loses it
// at once: nothing is left behind however the host ends.
bool ReplaySpool::OpenFile() {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || dir[0] != '/') dir = "/tmp";
  file_ = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (file_ >= 0) return true;
  char path[4096];
  int n = std::snprintf(path, sizeof path, "%s/vorlent-replay-XXXXXX", dir);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return false;
  file_ = ::mkostemp(path, O_CLOEXEC);
  if (file_ < 0) return false;
  ::unlink(path);
  return true;
}

void ReplaySpool::Append(const char* data, size_t length) {
  if (length == 0 || incomplete_) return;
  if (memory_ == nullptr && in_file_ == 0) {
    void* m = ::mmap(nullptr, kMemoryBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m != MAP_FAILED) memory_ = static_cast<char*>(m);
  }
  if (in_file_ == 0 && memory_ != nullptr) {
    size_t n = std::min(length, kMemoryBytes - in_memory_);
    std::memcpy(memory_ + in_memory_, data, n);
    in_memory_ += n;
    data += n;
    length -= n;
    if (length == 0) return;
  }
  if ((file_ < 0 && !OpenFile()) || !WriteFile(file_, data, length)) {
    incomplete_ = true;
    return;
  }
  in_file_ += length;
}

void ReplaySpool::ReplayTo(int fd) {
  if (in_memory_ > 0) WriteAllTo(fd, memory_, in_memory_);
  if (in_file_ > 0 && ::lseek(file_, 0, SEEK_SET) == 0) {
    // The memory part is out, so its pages carry the file's bytes to the terminal.
    static char fallback[64 * 1024];
    char* buffer = memory_ != nullptr ? memory_ : fallback;
    size_t room = memory_ != nullptr ? kMemoryBytes : sizeof fallback;
    uint64_t left = in_file_;
    while (left > 0) {
      ssize_t n = ::read(file_, buffer, static_cast<size_t>(std::min<uint64_t>(room, left)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      WriteAllTo(fd, buffer, static_cast<size_t>(n));
      left -= static_cast<uint64_t>(n);
    }
  }
  Clear();
}

void ReplaySpool::Clear() {
  // A big replay gives its pages back; the next pop-up maps them again as it needs them.
  if (memory_ != nullptr && (in_memory_ > 64 * 1024 || in_file_ > 0))
    ::madvise(memory_, kMemoryBytes, MADV_DONTNEED);
  in_memory_ = 0;
  if (file_ >= 0) {
    ::close(file_);
    file_ = -1;
  }
  in_file_ = 0;
  incomplete_ = false;
}

}  // namespace vorlent
