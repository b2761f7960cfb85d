// The pop-up scheduler's rules and transitions.
#include "platform/host/popup_scheduler.h"

namespace vorlent {

// The program is busy while its output has not been quiet for a moment or it is in the middle
// of drawing: a pop-up then would cut into a frame it has not finished. A quiet gap between two
// updates is idle, however often the updates come.
bool PopupScheduler::Busy(Time now, ProgramView& program) const {
  if (last_output_ && now - *last_output_ < rules_.quiet) return true;
  ProgramState s = program.Look();
  return s.in_sequence || s.in_synchronized_update;
}

void PopupScheduler::TerminalSize(int rows, int columns) {
  if ((running_ || notice_shown()) && (rows != rows_ || columns != columns_))
    resized_while_running_ = true;
  rows_ = rows;
  columns_ = columns;
}

void PopupScheduler::GiveUp() {
  pending_ = false;
  tones_left_ = rules_.tones;
}

// The text screen does not fit: the tones, and since a bell is often silenced, the notice.
void PopupScheduler::GiveUpTooSmall(Time now, Decision& d) {
  GiveUp();
  if (notice_shown()) return;
  notice_until_ = now + rules_.notice;
  resized_while_running_ = false;
  d.show_notice = true;
}

void PopupScheduler::PopUp(Decision& d) {
  pending_ = false;
  running_ = true;
  resized_while_running_ = false;
  d.pop_up = true;
}

PopupScheduler::Decision PopupScheduler::HotKey(Time now, ProgramView& program) {
  Decision d;
  if (pending_ || running_ || notice_shown() || !hot_key_on()) return d;
  if (!Fits()) {
    GiveUpTooSmall(now, d);
    return d;
  }
  pending_ = true;
  tries_ = 0;
  quiet_checked_.reset();
  if (!Busy(now, program)) PopUp(d);
  return d;
}

std::optional<PopupScheduler::Time> PopupScheduler::QuietMoment() const {
  // Once for each output: a program still busy for another reason (inside a sequence) is
  // looked at again when it writes again, or at the next tick.
  if (!pending_ || !last_output_ || quiet_checked_ == last_output_) return std::nullopt;
  return *last_output_ + rules_.quiet;
}

bool PopupScheduler::QuietDue(Time now) const {
  std::optional<Time> at = QuietMoment();
  return at && now >= *at;
}

PopupScheduler::Decision PopupScheduler::Quiet(Time now, ProgramView& program) {
  Decision d;
  if (!QuietDue(now)) return d;
  quiet_checked_ = last_output_;
  if (hot_key_on() && Fits() && !Busy(now, program)) PopUp(d);
  return d;
}

PopupScheduler::Decision PopupScheduler::Tick(Time now, ProgramView& program, bool paste_waiting,
                                              bool child_resident) {
  Decision d;
  // The host takes the notice down and says so (NoticeEnded).
  d.end_notice = notice_until_ && now >= *notice_until_;
  if (pending_) {
    if (!hot_key_on()) {
      pending_ = false;
    } else if (!Fits()) {
      GiveUpTooSmall(now, d);
    } else if (!Busy(now, program)) {
      PopUp(d);
      return d;
    } else if (++tries_ >= rules_.vain_tries) {
      GiveUp();
    }
  }
  if (running_) return d;
  // A tone inside the program's unfinished sequence would become part of it: it waits a tick.
  if (tones_left_ > 0 && !program.Look().in_sequence) {
    d.tone = true;
    d.tone_index = rules_.tones - tones_left_;
    --tones_left_;
  }
  d.feed_paste = paste_waiting;
  if (releasing()) {
    if (child_resident) {
      copy_ = Copy::kWaitingToBeReleased;
    } else {
      copy_ = Copy::kRemoved;
      d.remove = true;
    }
  }
  return d;
}

bool PopupScheduler::NeedsTicks(bool paste_waiting) const {
  if (running_) return false;
  return pending_ || notice_shown() || tones_left_ > 0 || paste_waiting || releasing();
}

std::optional<PopupScheduler::Time> PopupScheduler::NextTick(Time now, bool paste_waiting) {
  if (!NeedsTicks(paste_waiting)) {
    next_tick_.reset();
    return std::nullopt;
  }
  if (!next_tick_) next_tick_ = now + rules_.tick;
  return next_tick_;
}

bool PopupScheduler::TickDue(Time now, bool paste_waiting) {
  if (!NeedsTicks(paste_waiting) || !next_tick_ || now < *next_tick_) return false;
  // Ticks keep their beat unless the host fell behind by more than one.
  *next_tick_ += rules_.tick;
  if (*next_tick_ < now) *next_tick_ = now + rules_.tick;
  return true;
}

PopupScheduler::After PopupScheduler::PopupEnded(Time now) {
  running_ = false;
  return TerminalBack(now);
}

PopupScheduler::After PopupScheduler::NoticeEnded(Time now) {
  notice_until_.reset();
  return TerminalBack(now);
}

PopupScheduler::After PopupScheduler::TerminalBack(Time now) {
  // The program's output before the pop-up does not make it busy after it.
  last_output_ = now - rules_.quiet;
  bool resized = resized_while_running_;
  resized_while_running_ = false;
  return resized ? After::kReplayThenRepaint : After::kReplay;
}

bool PopupScheduler::ReleaseAsked() {
  Copy c = copy_.load();
  while (c != Copy::kRemoved) {
    // A copy already waiting for the one inside it goes on waiting.
    Copy next = c == Copy::kWaitingToBeReleased ? c : Copy::kReleasing;
    if (copy_.compare_exchange_weak(c, next)) return true;
  }
  return false;
}

bool PopupScheduler::RestartAsked() {
  Copy c = copy_.load();
  while (c != Copy::kRemoved) {
    if (copy_.compare_exchange_weak(c, Copy::kResident)) return true;
  }
  return false;
}

}  // namespace vorlent
