// The terminal's writer thread and the ring of chunks it takes the shell's output from.
#include "platform/host/terminal_writer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vorlent {

void WriteAllTo(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      return;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

TerminalWriter::TerminalWriter(int fd) : fd_(fd) {
  for (std::vector<char>& c : chunks_) c.resize(kChunkSize);
  thread_ = std::thread([this] { Run(); });
}

TerminalWriter::~TerminalWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void TerminalWriter::Write(const char* data, size_t length) {
  if (length <= kDirectLimit) {
    bool idle;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      idle = count_ == 0;
    }
    // Only this thread queues, so with nothing queued nothing can overtake: a key's echo goes
    // straight out instead of waiting for the writer to wake.
    if (idle) {
      WriteAllTo(fd_, data, length);
      return;
    }
  }
  while (length > 0) {
    size_t slot;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return count_ < kChunks; });
      slot = (head_ + count_) % kChunks;
    }
    // A slot outside the queued ones is the reader's alone until it is queued.
    size_t n = std::min(length, kChunkSize);
    std::memcpy(chunks_[slot].data(), data, n);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      lengths_[slot] = n;
      ++count_;
    }
    changed_.notify_all();
    data += n;
    length -= n;
  }
}

void TerminalWriter::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return count_ == 0; });
}

void TerminalWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return count_ > 0 || stopping_; });
    if (count_ == 0) return;  // stopping, and everything is out
    size_t slot = head_;
    lock.unlock();
    WriteAllTo(fd_, chunks_[slot].data(), lengths_[slot]);
    lock.lock();
    head_ = (head_ + 1) % kChunks;
    --count_;
    changed_.notify_all();
  }
}

}  // namespace vorlent
