// The output path's tracking step, shared by both threads that feed it.
#include "platform/host/output_path.h"

#include <algorithm>
#include <cstdio>

namespace vorlent {
namespace {

// How far into a chunk a sequence left open by the last one is followed byte by byte; a longer
// one (a control string) is taken whole, without skipping.
constexpr size_t kOpenSequenceLimit = 256;

}  // namespace

// A last safety net under the guard: the cursor is put back on the screen before the next
// output can act on a bad position.
void KeepCursorOnScreen(Tracker& tracker) {
  int row = 0, column = 0;
  tracker.Cursor(&row, &column);
  int rows = tracker.rows(), columns = tracker.columns();
  if (row >= 0 && row < rows && column >= 0 && column <= columns) return;
  row = std::clamp(row, 0, rows - 1);
  column = std::clamp(column, 0, columns - 1);
  char home[32];
  int n = std::snprintf(home, sizeof home, "\x1b[%d;%dH", row + 1, column + 1);
  tracker.Write(home, static_cast<size_t>(n));
}

bool OutputPath::Start(int rows, int columns) {
  {
    GuardLock lock(lock_);
    tracker_ = std::make_unique<Tracker>(rows, columns);
  }
  // What reaches the terminal is tracked on a thread of the writer's, beside the writing, so
  // that reading the shell waits for neither.
  writer_ = std::make_unique<TerminalWriter>(fd_, [this](const char* data, size_t length) {
    GuardLock lock(lock_);
    Track(data, length, nullptr);
  });
  if (writer_->ready()) return true;
  writer_.reset();
  return false;
}

void OutputPath::WriteTerminal(const std::string& bytes) {
  if (writer_) writer_->Drain();
  if (!bytes.empty()) WriteAllTo(fd_, bytes.data(), bytes.size());
}

void OutputPath::WriteTracked(const std::string& bytes) {
  WriteTerminal(bytes);
  GuardLock lock(lock_);
  if (tracker_) tracker_->Write(bytes.data(), bytes.size());
  scanner_.Feed(bytes.data(), bytes.size(), nullptr);
}

void OutputPath::Hold(const char* data, size_t length, std::string& answers) {
  if (writer_) writer_->Drain();
  GuardLock lock(lock_);
  kept_.clear();
  Track(data, length, &kept_);
  held_.Append(kept_.data(), kept_.size());
  if (tracker_) answers += tracker_->TakeAnswers();
}

void OutputPath::Resize(int rows, int columns) {
  if (writer_) writer_->Drain();
  GuardLock lock(lock_);
  if (tracker_ == nullptr) return;
  tracker_->Resize(rows, columns);
  KeepCursorOnScreen(*tracker_);
}

void OutputPath::StopTracking() {
  if (writer_) writer_->Drain();
  GuardLock lock(lock_);
  tracker_.reset();
}

void OutputPath::Track(const char* data, size_t length, std::string* keep) {
  TrackShellOutput(tracker_.get(), guard_, scanner_, data, length, keep);
}

// Text that will scroll away is what costs the tracker and the scanner most; the tracker skips
// it, and the scanner need not see it either (text and colour changes change nothing it keeps)
// unless the output is kept for replay. A sequence the last chunk left open is closed first,
// so that a skip always starts on text.
void TrackShellOutput(Tracker* tracker, VtermGuard& guard, OutputScanner& scanner, const char* data,
                      size_t length, std::string* keep) {
  size_t head = 0;
  while (head < length && head < kOpenSequenceLimit && scanner.in_sequence())
    scanner.Feed(data + head++, 1, keep);
  size_t skipped = 0;
  if (tracker != nullptr) {
    guard.Pass(data, head, [&](const char* p, size_t n) { tracker->Write(p, n); });
    bool may_skip = !scanner.in_sequence() && !scanner.margins_set();
    const char* rest = data + head;
    bool first = true;
    guard.Pass(rest, length - head, [&](const char* p, size_t n) {
      // Only a skip from the start of the rest is one the scanner can follow.
      size_t s = tracker->Write(p, n, first && may_skip && p == rest);
      if (first && p == rest) skipped = s;
      first = false;
    });
  }
  if (tracker != nullptr) KeepCursorOnScreen(*tracker);
  if (keep != nullptr) skipped = 0;
  scanner.Feed(data + head + skipped, length - head - skipped, keep);
}

}  // namespace vorlent
