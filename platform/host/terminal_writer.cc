// The terminal's writer thread and the ring of chunks it takes the shell's output from.
#include "platform/host/terminal_writer.h"

#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace vorlent {

TerminalWriter::TerminalWriter(int fd, Follow follow) : fd_(fd), follow_(std::move(follow)) {
  void* ring = ::mmap(nullptr, kChunks * kChunkSize, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (ring == MAP_FAILED) return;
  ring_ = static_cast<char*>(ring);
  writer_ = std::thread([this] { RunWriter(); });
  if (follow_) follower_ = std::thread([this] { RunFollower(); });
}

TerminalWriter::~TerminalWriter() {
  if (ring_ == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  writer_.join();
  if (follower_.joinable()) follower_.join();
  ::munmap(ring_, kChunks * kChunkSize);
}

char* TerminalWriter::Reserve() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return count_ < kChunks; });
  // A slot outside the queued ones is the reserver's alone until it is committed.
  reserved_ = (head_ + count_) % kChunks;
  return ring_ + reserved_ * kChunkSize;
}

void TerminalWriter::Commit(size_t length) {
  length = std::min(length, kChunkSize);
  if (length == 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the reserver queues, so with nothing queued nothing can overtake: a key's echo goes
    // straight out instead of waiting for the writer to wake.
    if (count_ > 0 || length > kDirectLimit) {
      lengths_[reserved_] = length;
      ++count_;
      changed_.notify_all();
      return;
    }
  }
  // Nothing is queued, so neither thread is busy with a chunk.
  const char* data = ring_ + reserved_ * kChunkSize;
  WriteAllTo(fd_, data, length);
  if (follow_) follow_(data, length);
}

void TerminalWriter::Write(const char* data, size_t length) {
  while (length > 0) {
    size_t n = std::min(length, kChunkSize);
    std::memcpy(Reserve(), data, n);
    Commit(n);
    data += n;
    length -= n;
  }
}

void TerminalWriter::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return count_ == 0; });
}

void TerminalWriter::ReleaseDone() {
  size_t done = follow_ ? std::min(written_, followed_) : written_;
  head_ = (head_ + done) % kChunks;
  count_ -= done;
  written_ -= done;
  if (follow_) followed_ -= done;
}

void TerminalWriter::RunWriter() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return written_ < count_ || stopping_; });
    if (written_ == count_) return;  // stopping, and everything is out
    // Whatever has queued up goes in one write: the reader often hands over a few KB at a time.
    // Chunks not yet written stay queued, so their slots hold still meanwhile.
    std::array<iovec, kChunks> pieces;
    size_t taken = count_ - written_;
    for (size_t i = 0; i < taken; ++i) {
      size_t slot = (head_ + written_ + i) % kChunks;
      pieces[i] = {ring_ + slot * kChunkSize, lengths_[slot]};
    }
    lock.unlock();
    WriteAllTo(fd_, pieces.data(), static_cast<int>(taken));
    lock.lock();
    written_ += taken;
    ReleaseDone();
    changed_.notify_all();
  }
}

void TerminalWriter::RunFollower() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return followed_ < count_ || stopping_; });
    if (followed_ == count_) return;  // stopping, and everything is followed
    size_t first = (head_ + followed_) % kChunks;
    size_t taken = count_ - followed_;
    lock.unlock();
    for (size_t i = 0; i < taken; ++i) {
      size_t slot = (first + i) % kChunks;
      follow_(ring_ + slot * kChunkSize, lengths_[slot]);
    }
    lock.lock();
    followed_ += taken;
    ReleaseDone();
    changed_.notify_all();
  }
}

}  // namespace vorlent
