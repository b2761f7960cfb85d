// When the pop-up comes, and what the copy does: the hot key's decisions as pure code, with no
// descriptor and no clock of its own (every event brings its moment). Given the events — the hot
// key, output seen, a tick, a quiet moment, the terminal's size, a release or restart asked,
// whether a copy started inside is resident — it decides: pop up now, try again when the program
// goes quiet or at the next tick, give up with the falling tones (on a terminal too small, also
// with a notice of the size needed), remove the copy; and after a pop-up or the notice, replay
// the held output or replay it and repaint the screen.
//
// The rules that decide (when the program is busy, which sizes fit the text screen, how many
// tries and tones) stand together in PopupRules and the two functions beside it.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>

namespace vorlent {

// What the output path knows of the program at a moment.
struct ProgramState {
  bool in_sequence = false;             // its output stopped inside an escape sequence
  bool in_synchronized_update = false;  // between its begin and end of a synchronized update
};

// Looked at only when a rule needs it: looking waits for the output to be tracked.
class ProgramView {
 public:
  virtual ProgramState Look() = 0;

 protected:
  ~ProgramView() = default;
};

struct PopupRules {
  using Duration = std::chrono::steady_clock::duration;
  Duration tick = std::chrono::milliseconds(55);
  // The program counts as busy for this long after its last output. One screen update reaches
  // us as a burst of reads a few microseconds apart (a pty hands over 4 KB a read; a program
  // that draws in several writes, or is preempted on a loaded machine, pauses a millisecond or
  // two inside it), while a program that redraws even 60 times a second leaves gaps of more
  // than 16 ms between its updates. 10 ms lies clear of both: it never cuts an update in half,
  // and any program that pauses between updates is popped over in its first pause.
  Duration quiet = std::chrono::milliseconds(10);
  int vain_tries = 8;
  int tones = 7;
  // The text screen is 80 x 25, and Vorlent's lowest window ends on row 23 with its shadow on
  // row 24: a terminal of 24 rows shows all of it but that shadow's row.
  int min_rows = 24;
  int min_columns = 80;
  // How long the notice of the size needed stays on a terminal too small.
  Duration notice = std::chrono::seconds(2);
};

class PopupScheduler {
 public:
  using Time = std::chrono::steady_clock::time_point;

  // The copy's state. Unload's Release runs on the activation's thread, so the state is held
  // atomically; every other event comes on the host's thread.
  enum class Copy { kResident, kReleasing, kWaitingToBeReleased, kRemoved };
  // What a tick or the hot key asks of the host; any of them at once.
  struct Decision {
    bool pop_up = false;
    bool show_notice = false;  // the terminal is too small: say so on its bottom line
    bool end_notice = false;   // the notice has been up long enough
    bool tone = false;
    int tone_index = 0;  // 0 for the first (highest) of the falling tones
    bool feed_paste = false;
    bool remove = false;
  };
  // How the terminal is brought back after a pop-up or the notice.
  enum class After { kReplay, kReplayThenRepaint };

  explicit PopupScheduler(PopupRules rules = {}) : rules_(rules) {}

  // The program wrote something at `now`.
  void OutputSeen(Time now) { last_output_ = now; }
  void TerminalSize(int rows, int columns);
  Decision HotKey(Time now, ProgramView& program);
  // When the next tick is due, or none while nothing waits for one; ticks count afresh from
  // the moment they are needed again.
  std::optional<Time> NextTick(Time now, bool paste_waiting);
  // True when a tick is due at `now` (the one after is then scheduled); the host then calls Tick.
  bool TickDue(Time now, bool paste_waiting);
  Decision Tick(Time now, ProgramView& program, bool paste_waiting, bool child_resident);
  // While a request waits for a program whose output was the reason, the moment that output
  // has been quiet long enough: the host then calls Quiet, which pops up unless the program is
  // still busy. It is not one of the counted tries.
  std::optional<Time> QuietMoment() const;
  bool QuietDue(Time now) const;
  Decision Quiet(Time now, ProgramView& program);

  // The host could not start the pop-up it was told to, or the pop-up has ended.
  After PopupEnded(Time now);
  // A hot key is waiting for the next tick or quiet moment.
  bool popup_pending() const { return pending_; }
  bool popup_running() const { return running_; }
  // The notice of the size needed is on the terminal; the program's output is held meanwhile.
  bool notice_shown() const { return notice_until_.has_value(); }
  // The host took the notice down (a key was typed, or it could not show it).
  After NoticeEnded(Time now);
  int tones_left() const { return tones_left_; }

  // A release (true: it is this copy's to do) or a restart asked; both refused once removed.
  bool ReleaseAsked();
  bool RestartAsked();
  Copy copy() const { return copy_.load(); }
  bool hot_key_on() const { return copy() == Copy::kResident; }
  bool removed() const { return copy() == Copy::kRemoved; }
  bool releasing() const {
    Copy c = copy();
    return c == Copy::kReleasing || c == Copy::kWaitingToBeReleased;
  }

 private:
  bool Fits() const { return rows_ >= rules_.min_rows && columns_ >= rules_.min_columns; }
  bool Busy(Time now, ProgramView& program) const;
  void GiveUp();
  void GiveUpTooSmall(Time now, Decision& d);
  void PopUp(Decision& d);
  After TerminalBack(Time now);
  bool NeedsTicks(bool paste_waiting) const;

  PopupRules rules_;
  int rows_ = 0;
  int columns_ = 0;
  std::atomic<Copy> copy_{Copy::kResident};
  bool pending_ = false;
  bool running_ = false;
  bool resized_while_running_ = false;  // or while the notice was up
  int tries_ = 0;
  int tones_left_ = 0;
  std::optional<Time> last_output_;
  std::optional<Time> next_tick_;
  std::optional<Time> notice_until_;
  std::optional<Time> quiet_checked_;  // the output whose quiet moment was looked at
};

}  // namespace vorlent
