// The output path's tracking step, shared by both threads that feed it.
#include "platform/host/output_path.h"

namespace vorlent {
namespace {

// How far into a chunk a sequence left open by the last one is followed byte by byte; a longer
// one (a control string) is taken whole, without skipping.
constexpr size_t kOpenSequenceLimit = 256;

}  // namespace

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

void OutputPath::StopTracking() {
  if (writer_) writer_->Drain();
  GuardLock lock(lock_);
  tracker_.reset();
}

// Text that will scroll away is what costs the tracker and the scanner most; the tracker skips
// it, and the scanner need not see it either (text and colour changes change nothing it keeps)
// unless the output is kept for replay. A sequence the last chunk left open is closed first,
// so that a skip always starts on text.
void OutputPath::Track(const char* data, size_t length, std::string* keep) {
  size_t head = 0;
  while (head < length && head < kOpenSequenceLimit && scanner_.in_sequence())
    scanner_.Feed(data + head++, 1, keep);
  size_t skipped = 0;
  if (tracker_) {
    tracker_->Write(data, head);
    bool may_skip = !scanner_.in_sequence() && !scanner_.margins_set();
    skipped = tracker_->Write(data + head, length - head, may_skip);
  }
  if (keep != nullptr) skipped = 0;
  scanner_.Feed(data + head + skipped, length - head - skipped, keep);
}

}  // namespace vorlent
