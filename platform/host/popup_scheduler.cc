// The pop-up scheduler's rules and transitions.
#include "platform/host/popup_scheduler.h"

namespace vorlent {

// The program is busy while it wrote within the last tick or is in the middle of drawing: a
// pop-up then would cut into a frame it has not finished.
bool PopupScheduler::Busy(Time now, ProgramView& program) const {
  if (last_output_ && now - *last_output_ < rules_.tick) return true;
  ProgramState s = program.Look();
  return s.in_sequence || s.in_synchronized_update;
}

void PopupScheduler::TerminalSize(int rows, int columns) {
  if (running_ && (rows != rows_ || columns != columns_)) resized_while_running_ = true;
  rows_ = rows;
  columns_ = columns;
}

void PopupScheduler::GiveUp() {
  pending_ = false;
  tones_left_ = rules_.tones;
}

PopupScheduler::Decision PopupScheduler::HotKey(Time now, ProgramView& program) {
  Decision d;
  if (pending_ || running_ || !hot_key_on()) return d;
  if (!Fits()) {
    GiveUp();  // the text screen does not fit
    return d;
  }
  pending_ = true;
  tries_ = 0;
  if (!Busy(now, program)) {
    pending_ = false;
    running_ = true;
    resized_while_running_ = false;
    d.pop_up = true;
  }
  return d;
}

PopupScheduler::Decision PopupScheduler::Tick(Time now, ProgramView& program, bool paste_waiting,
                                              bool child_resident) {
  Decision d;
  if (pending_) {
    if (!hot_key_on()) {
      pending_ = false;
    } else if (!Fits()) {
      GiveUp();
    } else if (!Busy(now, program)) {
      pending_ = false;
      running_ = true;
      resized_while_running_ = false;
      d.pop_up = true;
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
  return pending_ || tones_left_ > 0 || paste_waiting || releasing();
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
  // The program's output before the pop-up does not make it busy after it.
  last_output_ = now - rules_.tick;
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
