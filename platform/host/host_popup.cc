// The pop-up on and off the terminal: the tracked screen becomes the PC's video memory, the
// activation runs on its thread, and afterwards the terminal is brought back to the program's
// screen with everything the program wrote meanwhile.
#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "platform/host/resident_host.h"

namespace vorlent {

void ResidentHost::StartPopup() {
  bool tracked = output_.With([&](Tracker* tracker, OutputScanner&) {
    if (tracker == nullptr) return false;
    tracker->Snapshot(snapshot_);
    tracker->Cursor(&start_row_, &start_column_);
    start_cursor_visible_ = tracker->cursor_visible();
    start_pen_ = tracker->Pen();
    snapshot_rows_ = tracker->rows();
    snapshot_columns_ = tracker->columns();
    tracker->SetAnswering(true);
    return true;
  });
  if (callbacks.run_activation == nullptr || !tracked) {
    scheduler_.PopupEnded(Clock::now());
    return;
  }
  // The pop-up draws on the terminal itself, over the screen the program has finished drawing.
  pc_.ApplyPendingResize();
  pc_.BeginPopup(snapshot_.data(), snapshot_rows_, snapshot_columns_, snapshot_columns_, start_row_,
                 start_column_, start_cursor_visible_);
  input_->BeginPopup();
  output_.held().Clear();
  activation_.Run();
}

void ResidentHost::FinishPopup() {
  PopupScheduler::After after = scheduler_.PopupEnded(Clock::now());
  input_->EndPopup(pc_.UnreadKeyBytes());
  pc_.EndPopup();
  pc_.ApplyPendingResize();
  Renderer& r = pc_.renderer();
  ReplaySpool& held = output_.held();
  scratch_.clear();
  bool repaint = after == PopupScheduler::After::kReplayThenRepaint || held.incomplete();
  // Back to the screen as it was (as much of it as the terminal now holds), then what the
  // program wrote meanwhile, as it wrote it.
  int rows = std::min(snapshot_rows_, rows_);
  int columns = std::min(snapshot_columns_, columns_);
  int row = std::min(start_row_, rows - 1);
  int column = std::min(start_column_, columns - 1);
  if (repaint) r.Invalidate();
  r.Paint(snapshot_.data(), rows, columns, snapshot_columns_, scratch_);
  r.SetPen(start_pen_, scratch_);
  r.MoveCursor(row, column, scratch_);
  r.PlaceCursor(start_cursor_visible_, row, column, scratch_);
  output_.WriteTerminal(scratch_);
  held.ReplayTo(out_);
  scratch_.clear();
  output_.With([&](Tracker* tracker, OutputScanner& scanner) {
    if (tracker == nullptr) return;
    tracker->SetAnswering(false);
    if (!repaint) return;
    // The replay was written for another size (or is not all there): the screen the program
    // ended with comes from the tracker, with its modes.
    scanner.AppendModeState(scratch_);
    r.Invalidate();
    tracker->Snapshot(snapshot_);
    r.Paint(snapshot_.data(), tracker->rows(), tracker->columns(), tracker->columns(), scratch_);
    int row, column;
    tracker->Cursor(&row, &column);
    r.SetPen(tracker->Pen(), scratch_);
    r.MoveCursor(row, column, scratch_);
    r.PlaceCursor(tracker->cursor_visible(), row, column, scratch_);
  });
  r.ForgetPenAndCursor();
  output_.WriteTerminal(scratch_);
}

void ResidentHost::CloseOpenPopup() {
  // Esc closes every window of the browser; the screen then comes back as after any pop-up.
  for (int i = 0; i < 40 && scheduler_.popup_running(); ++i) {
    pc_.PushKey(27);
    pollfd p{wake_fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) == 1) OnWake();
  }
}

}  // namespace vorlent
