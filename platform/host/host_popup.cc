// The pop-up on and off the terminal: the tracked screen becomes the PC's video memory, the
// activation runs on its thread, and afterwards the terminal is brought back to the program's
// screen with everything the program wrote meanwhile.
#include <poll.h>
#include <unistd.h>

#include "platform/host/resident_host.h"

namespace vorlent {

void ResidentHost::StartPopup() {
  bool tracked = output_.With([&](Tracker* tracker, OutputScanner&) {
    if (tracker == nullptr) return false;
    tracker->Capture(popup_screen_);
    tracker->SetAnswering(true);
    return true;
  });
  if (callbacks.run_activation == nullptr || !tracked) {
    scheduler_.PopupEnded(Clock::now());
    return;
  }
  // The pop-up draws on the terminal itself, over the screen the program has finished drawing,
  // with the modes that drawing depends on at the terminal's defaults.
  scratch_.clear();
  popup_screen_.modes.AppendDrawingState(scratch_);
  output_.WriteTerminal(scratch_);
  const TrackedScreen& s = popup_screen_;
  pc_.ApplyPendingResize();
  pc_.BeginPopup(s.cells.data(), s.rows, s.columns, s.columns, s.cursor_row, s.cursor_column,
                 s.cursor_visible);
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
  if (repaint) r.Invalidate();
  AppendScreenRestore(popup_screen_, r, pc_.caps(), scratch_);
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
    tracker->Capture(popup_screen_);
    popup_screen_.modes.AppendDrawingState(scratch_);
    r.Invalidate();
    AppendScreenRestore(popup_screen_, r, pc_.caps(), scratch_);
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
