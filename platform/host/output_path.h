// The shell's output on its way to the terminal: the writer and its follower thread, the
// tracker (the screen as the program drew it) and the scanner (open sequences, modes). It owns
// all four. Outside a pop-up the output is read straight into the writer's ring and tracked on
// the follower's thread; the host thread reaches the tracker and the scanner only through
// With(), which waits until everything queued is tracked and then holds their lock, so no caller
// can look at a screen that is behind the terminal's. During a pop-up the output is held: tracked
// on the host's thread and kept for the replay afterwards.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/host/guarded.h"
#include "platform/host/output_scanner.h"
#include "platform/host/replay_spool.h"
#include "platform/host/terminal_writer.h"
#include "platform/host/tracker.h"
#include "platform/host/vterm_guard.h"

namespace vorlent {

// One step of tracking: `length` bytes of the program's output through the guard and the
// tracker (null: none), and the scanner. With `keep`, the bytes are appended to it for a replay
// (queries left out); without, text that scrolls away may be skipped.
void TrackShellOutput(Tracker* tracker, VtermGuard& guard, OutputScanner& scanner, const char* data,
                      size_t length, std::string* keep);

// Puts the tracker's cursor back on its screen should libvterm have lost it off the screen (it
// has, on malformed UTF-8 and on a shrinking window), before further output acts on it.
void KeepCursorOnScreen(Tracker& tracker);

class OutputPath {
 public:
  explicit OutputPath(int terminal_fd) : fd_(terminal_fd) {}
  OutputPath(const OutputPath&) = delete;
  OutputPath& operator=(const OutputPath&) = delete;

  // Makes the tracker of this size and starts the writer's threads; false when there is no
  // memory for the ring.
  bool Start(int rows, int columns) EXCLUDES(lock_);
  bool started() const { return writer_ != nullptr; }

  // Passing through: a chunk of TerminalWriter::kChunkSize bytes to read the output into, and
  // the commit of what was read. Only the host's thread calls these.
  char* Reserve() { return writer_->Reserve(); }
  void Commit(size_t length) { writer_->Commit(length); }

  // The host's own bytes for the terminal (a repaint, a tone, the modes at the end): after
  // everything queued before them, not tracked.
  void WriteTerminal(const std::string& bytes);

  // Runs `f(Tracker*, OutputScanner&)` once everything queued is tracked, holding their lock.
  // The tracker is null once tracking has stopped.
  template <typename F>
  decltype(auto) With(F&& f) EXCLUDES(lock_) {
    if (writer_) writer_->Drain();
    GuardLock lock(lock_);
    return f(tracker_.get(), scanner_);
  }

  // The terminal's new size, for the tracker.
  void Resize(int rows, int columns) EXCLUDES(lock_);

  // The host's own screen (the banner) as if the program had written it: to the terminal and
  // the tracker.
  void WriteTracked(const std::string& bytes) EXCLUDES(lock_);

  // During a pop-up: output that is tracked and kept, not drawn. Replies to the program's
  // queries, answered by the tracker meanwhile, are appended to `answers`.
  void Hold(const char* data, size_t length, std::string& answers) EXCLUDES(lock_);
  // What was held, for the replay after the pop-up.
  ReplaySpool& held() { return held_; }

  // A removed copy is a plain pass-through: nothing is tracked any more.
  void StopTracking() EXCLUDES(lock_);

 private:
  void Track(const char* data, size_t length, std::string* keep) REQUIRES(lock_);

  int fd_;
  GuardMutex lock_;
  std::unique_ptr<Tracker> tracker_ GUARDED_BY(lock_);
  VtermGuard guard_ GUARDED_BY(lock_);
  OutputScanner scanner_ GUARDED_BY(lock_);
  std::string kept_;  // the host thread's, during a pop-up
  ReplaySpool held_;
  // Last, so that its threads are stopped, everything written and tracked, before the tracker
  // goes.
  std::unique_ptr<TerminalWriter> writer_;
};

}  // namespace vorlent
