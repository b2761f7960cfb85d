// Writing everything, whatever the descriptor takes at a time.
#include "platform/terminal/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace vorlent {

// Loops on writev, moving `pieces` and `count` past the bytes taken; the single-buffer overload
// wraps its data in one iovec and runs the same loop.
void WriteAllTo(int fd, iovec* pieces, int count) {
  while (count > 0) {
    ssize_t n = ::writev(fd, pieces, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      return;
    }
    auto done = static_cast<size_t>(n);
    // With pieces of 5 and 10 bytes and n = 8, the first is dropped and the second resumes at its
    // byte 3 with 7 left.
    while (count > 0 && done >= pieces->iov_len) {
      done -= pieces->iov_len;
      ++pieces;
      --count;
    }
    if (count > 0) {
      pieces->iov_base = static_cast<char*>(pieces->iov_base) + done;
      pieces->iov_len -= done;
    }
  }
}

void WriteAllTo(int fd, const char* data, size_t length) {
  iovec piece{const_cast<char*>(data), length};
  WriteAllTo(fd, &piece, 1);
}

}  // namespace vorlent
