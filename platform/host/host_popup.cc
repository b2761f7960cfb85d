// The pop-up on and off the terminal: the tracked screen becomes the PC's video memory, the
// activation runs on its thread, and afterwards the terminal is brought back to the program's
// screen with everything the program wrote meanwhile. The notice of the size needed, on a
// terminal too small for the pop-up, comes and goes the same way.
#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "platform/host/resident_host.h"
#include "platform/host/screen_restore.h"

namespace vorlent {

namespace {

constexpr char kSizeNotice[] = "Vorlent needs a terminal of at least 80 columns and 24 rows.";

}  // namespace

// The program's screen as the tracker holds it, kept for the way back; from now on the
// program's output is held, and the tracker answers its queries.
bool ResidentHost::TakeProgramScreen() {
  return output_.With([&](Tracker* tracker, OutputScanner&) {
    if (tracker == nullptr) return false;
    tracker->Capture(popup_screen_);
    tracker->SetAnswering(true);
    return true;
  });
}

void ResidentHost::StartPopup() {
  bool tracked = TakeProgramScreen();
  if (callbacks.run_activation == nullptr || !tracked) {
    scheduler_.PopupEnded(Clock::now());
    return;
  }
  // The pop-up draws on the terminal itself, over the screen the program has finished drawing,
  // with the modes that drawing depends on at the terminal's defaults.
  scratch_.clear();
  PrepareDrawing(scratch_);
  output_.WriteTerminal(scratch_);
  const TrackedScreen& s = popup_screen_;
  pc_.ApplyPendingResize();
  pc_.BeginPopup(s.cells.data(), s.rows, s.columns, s.columns, s.cursor_row, s.cursor_column,
                 s.cursor_visible);
  input_->BeginPopup();
  input_->KeysAheadToPopup(pc_, Clock::now());
  output_.held().Clear();
  activation_.Run();
}

void ResidentHost::FinishPopup() {
  PopupScheduler::After after = scheduler_.PopupEnded(Clock::now());
  input_->EndPopup(pc_.UnreadKeyBytes());
  pc_.EndPopup();
  BringBackProgram(after);
}

// The notice takes the bottom line, in reverse video, cut to the terminal's width; the rest of
// the screen stays as the program left it, and the cursor goes back where it was.
void ResidentHost::ShowSizeNotice() {
  if (!TakeProgramScreen()) {
    scheduler_.NoticeEnded(Clock::now());
    return;
  }
  output_.held().Clear();
  pc_.ApplyPendingResize();
  Renderer& r = pc_.renderer();
  if (r.rows() != rows_ || r.columns() != columns_) r.Resize(rows_, columns_);
  const TrackedScreen& s = popup_screen_;
  r.Assume(s.cells.data(), s.rows, s.columns, s.columns);
  notice_screen_ = s.cells;
  int row = std::min(rows_, s.rows) - 1;
  TermStyle style;
  style.flags = TermStyle::kReverse;
  for (int c = 0; row >= 0 && c < s.columns; ++c) {
    TermCell& cell = notice_screen_[static_cast<size_t>(row) * s.columns + c];
    cell = TermCell();
    if (c < static_cast<int>(sizeof kSizeNotice) - 1) cell.glyph[0] = kSizeNotice[c];
    cell.style = style;
  }
  scratch_.clear();
  PrepareDrawing(scratch_);
  r.Paint(notice_screen_.data(), s.rows, s.columns, s.columns, scratch_);
  r.SetPen(s.pen, scratch_);
  r.MoveCursor(std::min(s.cursor_row, row), std::min(s.cursor_column, columns_ - 1), scratch_);
  r.ForgetPenAndCursor();
  output_.WriteTerminal(scratch_);
}

void ResidentHost::EndSizeNotice() {
  if (scheduler_.notice_shown()) BringBackProgram(scheduler_.NoticeEnded(Clock::now()));
}

void ResidentHost::BringBackProgram(PopupScheduler::After after) {
  pc_.ApplyPendingResize();
  Renderer& r = pc_.renderer();
  ReplaySpool& held = output_.held();
  scratch_.clear();
  bool repaint = after == PopupScheduler::After::kReplayThenRepaint || held.incomplete();
  // Back to the screen as it was (as much of it as the terminal now holds), then what the
  // program wrote meanwhile, as it wrote it.
  if (repaint) r.Invalidate();
  pc_.caps().EnableLineDrawing(scratch_);
  RestoreProgramScreen(scratch_);
  output_.WriteTerminal(scratch_);
  held.ReplayTo(out_);
  scratch_.clear();
  output_.With([&](Tracker* tracker, OutputScanner& scanner) {
    if (tracker == nullptr) return;
    tracker->SetAnswering(false);
    // The cursor's style the pop-up changed: the program's own, else the terminal's.
    if (r.cursor_style_written()) {
      if (scanner.cursor_style() >= 0) {
        pc_.caps().CursorStyle(scratch_, scanner.cursor_style());
      } else {
        pc_.caps().DefaultCursorStyle(scratch_);
      }
      r.ForgetCursorStyle();
    }
    if (!repaint) return;
    // The replay was written for another size (or is not all there): the screen the program
    // ended with comes from the tracker, with its modes.
    scanner.AppendModeState(scratch_);
    tracker->Capture(popup_screen_);
    PrepareDrawing(scratch_);
    r.Invalidate();
    RestoreProgramScreen(scratch_);
  });
  r.ForgetPenAndCursor();
  output_.WriteTerminal(scratch_);
}

// The modes that drawing depends on at the terminal's defaults; on a terminal drawn on through
// its alternate character set, that set designated.
void ResidentHost::PrepareDrawing(std::string& out) {
  popup_screen_.modes.AppendDrawingState(out);
  pc_.caps().EnableLineDrawing(out);
}

// The program's screen and modes back; the set that EnableLineDrawing designated (G1) is the
// program's again too.
void ResidentHost::RestoreProgramScreen(std::string& out) {
  AppendScreenRestore(popup_screen_, pc_.renderer(), pc_.caps(), out);
  if (pc_.caps().enables_line_drawing()) {
    out += "\x1b)";
    out += popup_screen_.modes.charset(1);
  }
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
