// The resident host's loop and its handlers: each descriptor's readiness is passed to the
// stage that owns what it carries, and the scheduler's decisions are carried out here.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/resident_host.h"

namespace vorlent {

void ResidentHost::Loop() {
  loop_.Watch(signal_fd_, [this] { OnSignal(); });
  loop_.Watch(shell_.master(), [this] { OnShellOutput(); });
  loop_.Watch(in_, [this] { OnTerminalInput(); });
  loop_.Watch(wake_fd_, [this] { OnWake(); });
  chain_.Attach(loop_);
  // The shell's end ends the host even while a pop-up is open: GoResident closes it then.
  while (!shutting_down_ && !shell_ended_) {
    Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> deadline = scheduler_.NextTick(now, input_->feeding());
    std::optional<Clock::time_point> quiet = scheduler_.QuietMoment();
    if (quiet && (!deadline || *quiet < *deadline)) deadline = quiet;
    if (scheduler_.popup_running() && input_->key_deadline() &&
        (!deadline || *input_->key_deadline() < *deadline))
      deadline = input_->key_deadline();
    if (!loop_.RunOnce(deadline)) break;

    now = Clock::now();
    if (scheduler_.popup_running() && input_->key_deadline() && now >= *input_->key_deadline())
      input_->ForcePartialKey(pc_);
    if (scheduler_.QuietDue(now)) Act(scheduler_.Quiet(now, *this));
    if (scheduler_.TickDue(now, input_->feeding()))
      Act(scheduler_.Tick(now, *this, input_->feeding(), chain_.child_resident()));
  }
}

ProgramState ResidentHost::Look() {
  return output_.With([](Tracker*, OutputScanner& scanner) {
    return ProgramState{scanner.in_sequence(), scanner.in_synchronized_update()};
  });
}

void ResidentHost::Act(const PopupScheduler::Decision& d) {
  if (d.end_notice) EndSizeNotice();
  if (d.show_notice) ShowSizeNotice();
  if (d.pop_up) StartPopup();
  if (d.tone) PlayTone(d.tone_index);
  if (d.feed_paste) {
    scratch_.clear();
    input_->TakeForTick(scratch_);
    WriteShell(scratch_.data(), scratch_.size());
  }
  if (d.remove) Remove();
  // A pop-up asked for that will not come: the keys typed after the hot key are the shell's.
  if (input_->keys_ahead() && !scheduler_.popup_pending() && !scheduler_.popup_running()) {
    scratch_.clear();
    bool hot_key = input_->KeysAheadToShell(resident_ && scheduler_.hot_key_on(), scratch_);
    WriteShell(scratch_.data(), scratch_.size());
    if (hot_key) Act(scheduler_.HotKey(Clock::now(), *this));
  }
}

void ResidentHost::WriteShell(const char* bytes, size_t length) {
  if (!shell_ended_ && length > 0) WriteAllTo(shell_.master(), bytes, length);
}

// Reads what the shell has written, up to `room` bytes: a pty hands over a few KB a read, and
// taking all that is there at once saves a write to the terminal and a tracker step for each.
// Returns how much was read; `closed` tells that every program on the pty is gone.
size_t ResidentHost::ReadShell(char* into, size_t room, bool* closed) {
  size_t have = 0;
  *closed = false;
  while (have < room) {
    ssize_t n = ::read(shell_.master(), into + have, room - have);
    if (n > 0) {
      have += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) *closed = true;
    break;
  }
  return have;
}

void ResidentHost::OnShellOutput() {
  if (shell_ended_) return;
  // Outside a pop-up the output is read straight into the writer's ring, which takes it to the
  // terminal and to the tracker; during one, or while the size notice is up, it is held.
  bool holding = scheduler_.popup_running() || scheduler_.notice_shown();
  char* data = holding ? buffer_.data() : output_.Reserve();
  size_t room = holding ? buffer_.size() : TerminalWriter::kChunkSize;
  bool closed = false;
  size_t length = ReadShell(data, room, &closed);
  if (length == 0) {
    if (closed) {
      shell_.Reap();
      shell_ended_ = true;
      loop_.Unwatch(shell_.master());
    }
    return;
  }
  scheduler_.OutputSeen(Clock::now());
  if (!holding) {
    output_.Commit(length);
    return;
  }
  answers_.clear();
  output_.Hold(data, length, answers_);
  WriteShell(answers_.data(), answers_.size());
}

void ResidentHost::OnTerminalInput() {
  char bytes[4096];
  ssize_t n = ::read(in_, bytes, sizeof bytes);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    // The terminal is gone: end as on a hang-up.
    shell_.Signal(SIGHUP);
    shutting_down_ = true;
    return;
  }
  if (scheduler_.popup_running()) {
    input_->ToPopup(bytes, static_cast<size_t>(n), pc_, Clock::now());
    return;
  }
  if (scheduler_.popup_pending()) {
    // Typed after the hot key: the pop-up's keys, once it comes.
    input_->KeepForPopup(bytes, static_cast<size_t>(n));
    return;
  }
  // A key typed takes the size notice down: the user has read it, and sees the echo at once.
  EndSizeNotice();
  scratch_.clear();
  bool hot_key = input_->ToShell(bytes, static_cast<size_t>(n),
                                 resident_ && scheduler_.hot_key_on(), scratch_);
  WriteShell(scratch_.data(), scratch_.size());
  if (hot_key) Act(scheduler_.HotKey(Clock::now(), *this));
}

void ResidentHost::OnWake() {
  uint64_t v;
  while (::read(wake_fd_, &v, sizeof v) > 0) {
  }
  if (scheduler_.popup_running() && !activation_.running()) FinishPopup();
}

void ResidentHost::OnSignal() {
  signalfd_siginfo info;
  while (::read(signal_fd_, &info, sizeof info) == sizeof info) {
    switch (info.ssi_signo) {
      case SIGWINCH:
        Resize();
        break;
      case SIGCHLD:
        if (!shell_ended_ && shell_.Reap()) {
          // Take what the shell wrote last before ending.
          int flags = ::fcntl(shell_.master(), F_GETFL);
          ::fcntl(shell_.master(), F_SETFL, flags | O_NONBLOCK);
          while (!shell_ended_) {
            pollfd p{shell_.master(), POLLIN, 0};
            if (::poll(&p, 1, 0) != 1) break;
            OnShellOutput();
          }
          shell_ended_ = true;
          loop_.Unwatch(shell_.master());
        }
        break;
      case SIGTERM:
      case SIGHUP:
        shell_.Signal(SIGHUP);
        shutting_down_ = true;
        break;
      default:
        break;
    }
  }
}

void ResidentHost::Resize() {
  winsize ws{};
  if (::ioctl(out_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
  rows_ = ws.ws_row;
  columns_ = ws.ws_col;
  shell_.Resize(rows_, columns_);
  output_.Resize(rows_, columns_);
  pc_.TerminalResized(rows_, columns_);
  scheduler_.TerminalSize(rows_, columns_);
}

void ResidentHost::PlayTone(int index) {
  std::string out;
  if (pc_.caps().linux_console()) {
    // The console's own bell pitch and length: 1056 Hz down to 768 Hz, one tick each.
    int frequency = 1056 - 48 * index;
    out = "\x1b[10;" + std::to_string(frequency) + "]\x1b[11;55]\a";
    if (scheduler_.tones_left() == 0) out += "\x1b[10]\x1b[11]";
  } else {
    out = "\a";
  }
  output_.WriteTerminal(out);
}

void ResidentHost::Remove() {
  if (callbacks.residency_callback != nullptr) callbacks.residency_callback(1);
  chain_.TellRemoved();
  // A plain pass-through from now on: nothing is tracked any more.
  output_.StopTracking();
}

}  // namespace vorlent
