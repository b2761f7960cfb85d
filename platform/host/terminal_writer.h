// The thread that writes the shell's output to the terminal. Reading the shell and writing the
// terminal on one thread makes each wait for the other: the program stalls while the terminal
// takes a chunk, the terminal idles while the next one is read and tracked. Handing chunks over
// through a small ring lets both run at once; the reader waits only when the ring is full, and
// chunks leave in the order they came, whole. An owner that also follows the output (the
// tracker) gets every chunk on a second thread, beside the writing, so that neither the reading
// nor the writing waits for it; a chunk is free again once both are through with it.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/terminal/write_all.h"

namespace vorlent {

class TerminalWriter {
 public:
  static constexpr size_t kChunkSize = 64 * 1024;

  // `follow`, when given, is called with every chunk, in order, one call at a time: on the
  // follower's thread, or on the committing thread for a chunk written at once.
  using Follow = std::function<void(const char* data, size_t length)>;
  explicit TerminalWriter(int fd, Follow follow = nullptr);
  // Writes out and follows what is queued, then stops the threads.
  ~TerminalWriter();
  TerminalWriter(const TerminalWriter&) = delete;
  TerminalWriter& operator=(const TerminalWriter&) = delete;
  // False when the ring could not be had; nothing else may be called then.
  bool ready() const { return ring_ != nullptr; }

  // A free chunk of kChunkSize bytes to read output straight into, waiting while every chunk is
  // queued; Commit then queues what was put in it. Only one thread reserves and commits.
  char* Reserve();
  void Commit(size_t length);
  // Queues a copy of `data` through Reserve and Commit.
  void Write(const char* data, size_t length);
  // Returns once everything queued is on the terminal and through `follow`. Whoever else
  // writes the terminal (a pop-up, a repaint, a tone, the modes at the end) drains first, so
  // nothing overtakes; what `follow` keeps is the caller's to look at after a drain.
  void Drain();

 private:
  static constexpr size_t kChunks = 8;
  // Up to this much is written at once when the ring is empty.
  static constexpr size_t kDirectLimit = 1024;

  void RunWriter();
  void RunFollower();
  // Frees the chunks at the head that both threads are through with (under the lock).
  void ReleaseDone();

  int fd_;
  Follow follow_;
  // One mapping for every chunk: its pages become resident only once output has used them, so
  // a host over a quiet shell stays small.
  char* ring_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::array<size_t, kChunks> lengths_{};
  size_t head_ = 0;      // the oldest chunk not yet free again
  size_t count_ = 0;     // queued chunks not yet free again
  size_t written_ = 0;   // of those, how many are on the terminal
  size_t followed_ = 0;  // and how many `follow` has had
  size_t reserved_ = 0;
  bool stopping_ = false;
  std::thread writer_;
  std::thread follower_;
};

}  // namespace vorlent
