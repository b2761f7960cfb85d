// The resident host's start, its event loop, the pop-up around an activation, the chain's
// answers and the end. One thread runs all of it; the activation and the writer of the shell's
// output to the terminal have threads of their own.
#include "platform/host/resident_host.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vorlent {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kTick(55);
constexpr int kVainTries = 8;
constexpr int kTones = 7;
// What a pop-up keeps of the program's output to send after it; beyond this the terminal is
// repainted from the tracker instead.
constexpr size_t kReplayLimit = 1 << 20;
constexpr size_t kReadChunk = 64 * 1024;
// How far into a chunk a sequence left open by the last one is followed byte by byte; a longer
// one (a control string) is taken whole, without skipping.
constexpr size_t kOpenSequenceLimit = 256;

bool TerminalSize(int fd, int* rows, int* columns) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  *rows = ws.ws_row;
  *columns = ws.ws_col;
  return true;
}

}  // namespace

ResidentHost::ResidentHost(TerminalPc& pc, int terminal_in, int terminal_out)
    : pc_(pc), in_(terminal_in), out_(terminal_out) {
  const char* parent = std::getenv(kHostSocketVariable);
  if (parent != nullptr) parent_socket_ = parent;
  const char* codeset = nl_langinfo(CODESET);
  utf8_ = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  stuff_ = std::make_unique<StuffQueue>(utf8_);
}

ResidentHost::~ResidentHost() {
  if (popup_thread_.joinable()) popup_thread_.detach();
  for (Connection& c : connections_) ::close(c.fd);
  if (listener_ >= 0) ::close(listener_);
  if (parent_link_ >= 0) ::close(parent_link_);
  if (signal_fd_ >= 0) ::close(signal_fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
  if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
}

// --- Start-up's side: asking along the chain ---------------------------------------------------

void ResidentHost::SetStacks(uint16_t, uint16_t) {
  // The activation runs on a thread with a stack of its own; the offsets have no use here.
}

ChainAnswer ResidentHost::AskChain(const ChainRequest& request, bool* answered) {
  ChainAnswer answer;
  *answered = !parent_socket_.empty() && AskHost(parent_socket_, request, &answer);
  return answer;
}

uint16_t ResidentHost::CheckResident(const char* identifier, uint16_t* id_word) {
  ChainRequest r;
  r.function = static_cast<uint16_t>(ChainFunction::kCheckResident);
  std::memcpy(r.identifier, identifier, 8);
  bool answered = false;
  ChainAnswer a = AskChain(r, &answered);
  if (!answered) a = {0x544C5651, 0, 1};  // no host above: the first copy, id 1
  *id_word = a.id;
  if (a.ax == 0) next_id_ = a.id;
  return a.ax;
}

uint16_t ResidentHost::CheckHotKey(uint8_t scan_code) {
  ChainRequest r;
  r.function = static_cast<uint16_t>(ChainFunction::kCheckHotKey);
  r.scan_code = scan_code;
  bool answered = false;
  ChainAnswer a = AskChain(r, &answered);
  return answered ? a.ax : 0;
}

uint16_t ResidentHost::Release(uint16_t id) {
  if (resident_ && !removed_ && OwnsId(id)) {
    releasing_ = true;  // the hot key is off from now on
    return 0;
  }
  ChainRequest r;
  r.function = static_cast<uint16_t>(ChainFunction::kRelease);
  r.id = id;
  bool answered = false;
  ChainAnswer a = AskChain(r, &answered);
  return answered ? a.ax : kHostYes;
}

uint16_t ResidentHost::Restart(uint8_t id_low) {
  if (resident_ && !removed_ && OwnsId(id_low)) {
    releasing_ = false;
    return 0;
  }
  ChainRequest r;
  r.function = static_cast<uint16_t>(ChainFunction::kRestart);
  r.id = id_low;
  bool answered = false;
  ChainAnswer a = AskChain(r, &answered);
  return answered ? a.ax : kHostYes;
}

uint16_t ResidentHost::StuffKeyboard(uint16_t, const char* text, int16_t length, uint16_t flags) {
  return stuff_->Stuff(text, length, flags);
}

// --- Answering the chain ---------------------------------------------------------------------

ChainAnswer ResidentHost::Answer(const ChainRequest& request, Connection& from) {
  ChainAnswer a;
  bool active = !removed_;
  bool forwarded = false;
  auto forward = [&] {
    ChainAnswer up = AskChain(request, &forwarded);
    return up;
  };
  switch (static_cast<ChainFunction>(request.function)) {
    case ChainFunction::kCheckResident:
      if (active && std::memcmp(request.identifier, kResidentIdentifier, 8) == 0) {
        a.ax = kHostYes;
        a.id = static_cast<uint16_t>((id_ & 0xFF) | (releasing_ ? 0xFF00 : 0));
        return a;
      }
      a = forward();
      if (!forwarded || a.ax != kHostYes) {
        a.ax = 0;
        a.id = static_cast<uint16_t>((id_ + 1) & 0xFF);  // a copy started here comes inside us
      }
      return a;
    case ChainFunction::kCheckHotKey:
      if (active && request.scan_code == hot_scan_) {
        a.ax = kHostYes;
        return a;
      }
      a = forward();
      if (!forwarded) a.ax = 0;
      return a;
    case ChainFunction::kRelease:
      if (active && OwnsId(request.id)) {
        releasing_ = true;
        a.ax = 0;
        return a;
      }
      a = forward();
      if (!forwarded) a.ax = kHostYes;
      return a;
    case ChainFunction::kRestart:
      if (active && OwnsId(request.id)) {
        releasing_ = false;
        a.ax = 0;
        return a;
      }
      a = forward();
      if (!forwarded) a.ax = kHostYes;
      return a;
    case ChainFunction::kRegisterChild:
      from.child_resident = true;
      return a;
    case ChainFunction::kChildRemoved:
      from.child_resident = false;
      return a;
  }
  a.ax = kHostYes;
  return a;
}

// Why the host cannot start, for the user; start-up then reports "Bad DoInit".
bool ResidentHost::Explain(const char* reason) {
  std::string line = std::string("vorlent: ") + reason + "\n";
  WriteAllTo(STDERR_FILENO, line.data(), line.size());
  return false;
}

// --- Going resident --------------------------------------------------------------------------

uint16_t ResidentHost::GoResident(uint8_t scan_code, uint8_t, uint16_t, uint16_t) {
  hot_scan_ = scan_code;
  id_ = next_id_;
  if (!SetUp()) {
    RestoreTerminal();
    return 1;
  }
  resident_ = true;
  ShowBanner();
  std::vector<std::pair<std::string, std::string>> environment;
  if (!socket_path_.empty()) environment.emplace_back(kHostSocketVariable, socket_path_);
  const char* shell = std::getenv("SHELL");
  if (shell_.Start(shell, environment) < 0) {
    RestoreTerminal();
    return 1;
  }
  Loop();
  if (popup_running_) CloseOpenPopup();
  RestoreTerminal();
  // An activation that would not close cannot be waited for.
  if (popup_running_) std::_Exit(0);
  return 0;
}

bool ResidentHost::SetUp() {
  if (!::isatty(in_) || !::isatty(out_))
    return Explain("standard input and output must be a terminal");
  if (!pc_.caps().loaded())
    return Explain("the terminal type in TERM is unknown or cannot place the cursor");
  if (!TerminalSize(out_, &rows_, &columns_)) {
    rows_ = 24;
    columns_ = 80;
  }
  if (::tcgetattr(in_, &saved_termios_) != 0)
    return Explain("the terminal's settings cannot be read");
  if (!shell_.Open(&saved_termios_, rows_, columns_))
    return Explain("no pseudo-terminal can be had");

  std::string dir = HostSocketDirectory();
  if (dir.empty()) return Explain("no private socket directory (it must be the user's, mode 0700)");
  socket_path_ = dir + "/host-" + std::to_string(::getpid());
  listener_ = ListenAt(socket_path_);
  if (listener_ < 0) {
    socket_path_.clear();
    return Explain("the host's socket cannot be made");
  }
  if (!parent_socket_.empty()) {
    // Hold the chain above the host we were started under while we are resident.
    parent_link_ = ConnectTo(parent_socket_);
    ChainRequest r;
    r.function = static_cast<uint16_t>(ChainFunction::kRegisterChild);
    if (parent_link_ >= 0) SendRequest(parent_link_, r);
  }

  sigset_t mask;
  sigemptyset(&mask);
  for (int s : {SIGCHLD, SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&mask, s);
  ::pthread_sigmask(SIG_BLOCK, &mask, &old_mask_);
  ::signal(SIGPIPE, SIG_IGN);
  signal_fd_ = ::signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (signal_fd_ < 0 || wake_fd_ < 0) return false;

  // What reaches the terminal is tracked on a thread of the writer's, beside the writing, so
  // that reading the shell waits for neither.
  writer_ = std::make_unique<TerminalWriter>(
      out_, [this](const char* data, size_t length) { Track(data, length, nullptr); });
  if (!writer_->ready()) return Explain("no memory for the terminal's output");

  termios raw = saved_termios_;
  ::cfmakeraw(&raw);
  if (::tcsetattr(in_, TCSADRAIN, &raw) != 0) return false;
  raw_ = true;

  tracker_ = std::make_unique<Tracker>(rows_, columns_);
  decoder_ = std::make_unique<KeyDecoder>(pc_.caps().name().c_str(), utf8_);
  key_wait_ = milliseconds(decoder_->wait_milliseconds());
  return true;
}

void ResidentHost::ShowBanner() {
  pc_.PrepareScreen(rows_, columns_);
  pc_.renderer().Invalidate();
  pc_.CaptureOutput(true);
  if (callbacks.residency_callback != nullptr) callbacks.residency_callback(0);
  pc_.CaptureOutput(false);
  std::string out;
  pc_.Draw(out, true);
  // The shell starts below the banner; what the banner wrote to standard output follows.
  Renderer& r = pc_.renderer();
  r.ResetPen(out);
  r.PlaceCursor(true, pc_.LastUsedRow() + 1, 0, out);
  for (char c : pc_.TakeCapturedOutput()) {
    if (c == '\n') out += '\r';
    out += c;
  }
  WriteTerminal(out);
  tracker_->Write(out.data(), out.size());
  scanner_.Feed(out.data(), out.size(), nullptr);
}

// --- The loop --------------------------------------------------------------------------------

bool ResidentHost::NeedsTicks() const {
  if (popup_running_) return false;
  return popup_pending_ || tones_left_ > 0 || !stuff_->empty() || (releasing_ && !removed_);
}

void ResidentHost::Loop() {
  last_output_ = Clock::now() - kTick;
  next_tick_ = Clock::now() + kTick;
  std::vector<pollfd> fds;
  while (!shutting_down_) {
    if (shell_ended_ && !popup_running_) break;
    fds.clear();
    fds.push_back({in_, POLLIN, 0});
    fds.push_back({shell_ended_ ? -1 : shell_.master(), POLLIN, 0});
    fds.push_back({signal_fd_, POLLIN, 0});
    fds.push_back({wake_fd_, POLLIN, 0});
    fds.push_back({listener_, POLLIN, 0});
    fds.push_back({parent_link_, POLLIN, 0});
    for (const Connection& c : connections_) fds.push_back({c.fd, POLLIN, 0});

    int timeout = -1;
    Clock::time_point now = Clock::now();
    if (NeedsTicks()) {
      timeout =
          static_cast<int>(std::chrono::duration_cast<milliseconds>(next_tick_ - now).count());
      if (timeout < 0) timeout = 0;
    } else {
      next_tick_ = now + kTick;  // ticks count from when they are first needed
    }
    if (key_partial_) {
      int wait =
          static_cast<int>(std::chrono::duration_cast<milliseconds>(key_deadline_ - now).count());
      if (wait < 0) wait = 0;
      if (timeout < 0 || wait < timeout) timeout = wait;
    }
    int n = ::poll(fds.data(), fds.size(), timeout);
    if (n < 0 && errno != EINTR) break;

    auto ready = [&](size_t i) { return n > 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)); };
    if (ready(2)) OnSignal();
    if (ready(1)) OnShellOutput();
    if (ready(0)) OnTerminalInput();
    if (ready(3)) {
      uint64_t v;
      while (::read(wake_fd_, &v, sizeof v) > 0) {
      }
      if (popup_running_) FinishPopup();
    }
    if (ready(4)) OnListener();
    if (ready(5)) {
      // The host above went away; we no longer hold anything of it.
      ::close(parent_link_);
      parent_link_ = -1;
    }
    for (size_t i = 6; i < fds.size(); ++i) {
      if (!ready(i)) continue;
      for (Connection& c : connections_) {
        if (c.fd == fds[i].fd) OnConnection(c);
      }
    }
    connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                      [](const Connection& c) { return c.fd < 0; }),
                       connections_.end());

    now = Clock::now();
    if (key_partial_ && now >= key_deadline_ && popup_running_) {
      int16_t key;
      while (decoder_->Next(&key, true)) pc_.PushKey(key);
      key_partial_ = false;
    }
    if (NeedsTicks() && now >= next_tick_) {
      next_tick_ += kTick;
      if (next_tick_ < now) next_tick_ = now + kTick;
      OnTick();
    }
  }
}

void ResidentHost::CatchUp() {
  if (writer_) writer_->Drain();
}

void ResidentHost::WriteTerminal(const std::string& bytes) {
  // The shell's output queued before this goes first.
  CatchUp();
  if (!bytes.empty()) WriteAllTo(out_, bytes.data(), bytes.size());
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
  // Outside a pop-up the output is read straight into the writer's ring; the writer takes it
  // to the terminal and to the tracker.
  char* data = nullptr;
  size_t room = TerminalWriter::kChunkSize;
  if (popup_running_) {
    if (buffer_.empty()) buffer_.resize(kReadChunk);
    data = buffer_.data();
    room = buffer_.size();
  } else {
    data = writer_->Reserve();
  }
  bool closed = false;
  size_t length = ReadShell(data, room, &closed);
  if (length == 0) {
    if (closed) {
      shell_.Reap();
      shell_ended_ = true;
    }
    return;
  }
  last_output_ = Clock::now();
  if (!popup_running_) {
    writer_->Commit(length);
    return;
  }
  // During a pop-up the output is tracked and kept, not drawn; queries are answered here.
  if (!replay_overflow_ && replay_.size() + length > kReplayLimit) {
    replay_overflow_ = true;
    replay_.clear();
    replay_.shrink_to_fit();
  }
  Track(data, length, replay_overflow_ ? nullptr : &replay_);
  std::string answers = tracker_->TakeAnswers();
  WriteShell(answers.data(), answers.size());
}

// Text that will scroll away is what costs the tracker and the scanner most; the tracker skips
// it, and the scanner need not see it either (text and colour changes change nothing it keeps)
// unless the output is kept for replay. A sequence the last chunk left open is closed first,
// so that a skip always starts on text.
void ResidentHost::Track(const char* data, size_t length, std::string* keep) {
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
  if (popup_running_) {
    decoder_->Push(bytes, static_cast<size_t>(n));
    int16_t key;
    while (decoder_->Next(&key)) pc_.PushKey(key);
    key_partial_ = decoder_->pending();
    if (key_partial_) key_deadline_ = Clock::now() + key_wait_;
    return;
  }
  std::string out;
  bool hot_key_on = resident_ && !removed_ && !releasing_;
  HotKeyFilter::Seen seen = filter_.Filter(bytes, static_cast<size_t>(n), hot_key_on, out);
  if (seen.ctrl_c) stuff_->CutShort();
  WriteShell(out.data(), out.size());
  if (seen.hot_key) RequestPopup();
}

void ResidentHost::OnSignal() {
  signalfd_siginfo info;
  while (::read(signal_fd_, &info, sizeof info) == sizeof info) {
    switch (info.ssi_signo) {
      case SIGWINCH:
        Resize();
        break;
      case SIGCHLD:
        if (shell_.Reap()) {
          // Take what the shell wrote last before ending.
          int flags = ::fcntl(shell_.master(), F_GETFL);
          ::fcntl(shell_.master(), F_SETFL, flags | O_NONBLOCK);
          while (!shell_ended_) {
            pollfd p{shell_.master(), POLLIN, 0};
            if (::poll(&p, 1, 0) != 1) break;
            OnShellOutput();
          }
          shell_ended_ = true;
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
  int rows, columns;
  if (!TerminalSize(out_, &rows, &columns)) return;
  rows_ = rows;
  columns_ = columns;
  shell_.Resize(rows, columns);
  CatchUp();
  if (tracker_) tracker_->Resize(rows, columns);
  pc_.TerminalResized(rows, columns);
  if (popup_running_) resized_in_popup_ = true;
}

void ResidentHost::OnListener() {
  int fd = AcceptSameUser(listener_);
  if (fd >= 0) connections_.push_back({fd, false});
}

void ResidentHost::OnConnection(Connection& c) {
  ChainRequest request;
  int got = ReceiveRequest(c.fd, &request);
  if (got < 0) return;
  if (got == 0) {
    ::close(c.fd);
    c.fd = -1;
    return;
  }
  ChainAnswer answer = Answer(request, c);
  if (request.function != static_cast<uint16_t>(ChainFunction::kRegisterChild) &&
      request.function != static_cast<uint16_t>(ChainFunction::kChildRemoved)) {
    SendAnswer(c.fd, answer);
  }
}

// --- Ticks: the hot key's tries, the tones, the paste, the release -------------------------------

bool ResidentHost::Busy() {
  if (Clock::now() - last_output_ < kTick) return true;
  CatchUp();
  return scanner_.in_sequence() || scanner_.in_synchronized_update();
}

void ResidentHost::RequestPopup() {
  if (popup_pending_ || popup_running_) return;
  if (rows_ < 25 || columns_ < 80) {
    GiveUp();  // the text screen does not fit
    return;
  }
  popup_pending_ = true;
  tries_ = 0;
  if (!Busy()) StartPopup();
}

void ResidentHost::OnTick() {
  if (popup_pending_) {
    if (removed_ || releasing_) {
      popup_pending_ = false;
    } else if (rows_ < 25 || columns_ < 80) {
      GiveUp();
    } else if (!Busy()) {
      StartPopup();
    } else if (++tries_ >= kVainTries) {
      GiveUp();
    }
  }
  if (popup_running_) return;
  if (tones_left_ > 0) PlayTone();
  if (!stuff_->empty()) {
    std::string keys;
    stuff_->TakeForTick(keys);
    WriteShell(keys.data(), keys.size());
  }
  if (releasing_ && !removed_) {
    bool child = false;
    for (const Connection& c : connections_) child = child || c.child_resident;
    if (!child) Remove();
  }
}

void ResidentHost::GiveUp() {
  popup_pending_ = false;
  tones_left_ = kTones;
}

void ResidentHost::PlayTone() {
  // A bell inside the program's unfinished sequence would become part of it.
  CatchUp();
  if (scanner_.in_sequence()) return;
  std::string out;
  if (pc_.caps().linux_console()) {
    // The console's own bell pitch and length: 1056 Hz down to 768 Hz, one tick each.
    int frequency = 1056 - 48 * (kTones - tones_left_);
    out = "\x1b[10;" + std::to_string(frequency) + "]\x1b[11;55]\a";
    if (tones_left_ == 1) out += "\x1b[10]\x1b[11]";
  } else {
    out = "\a";
  }
  WriteTerminal(out);
  --tones_left_;
}

void ResidentHost::Remove() {
  removed_ = true;
  releasing_ = false;
  if (callbacks.residency_callback != nullptr) callbacks.residency_callback(1);
  if (parent_link_ >= 0) {
    ChainRequest r;
    r.function = static_cast<uint16_t>(ChainFunction::kChildRemoved);
    SendRequest(parent_link_, r);
  }
  // A plain pass-through from now on: nothing is tracked any more.
  CatchUp();
  tracker_.reset();
}

// --- The pop-up ------------------------------------------------------------------------------

void ResidentHost::StartPopup() {
  popup_pending_ = false;
  if (callbacks.run_activation == nullptr || !tracker_) return;
  // The pop-up draws on the terminal itself, over the screen the program has finished drawing.
  CatchUp();
  tracker_->Capture(popup_screen_);
  // The pop-up draws with the modes that drawing depends on at the terminal's defaults.
  std::string modes;
  popup_screen_.modes.AppendDrawingState(modes);
  WriteTerminal(modes);
  const TrackedScreen& s = popup_screen_;
  pc_.ApplyPendingResize();
  pc_.BeginPopup(s.cells.data(), s.rows, s.columns, s.columns, s.cursor_row, s.cursor_column,
                 s.cursor_visible);
  replay_.clear();
  replay_overflow_ = false;
  resized_in_popup_ = false;
  key_partial_ = false;
  tracker_->SetAnswering(true);
  popup_running_ = true;
  popup_thread_ = std::thread([this] {
    callbacks.run_activation();
    pc_.Flush();
    uint64_t one = 1;
    ssize_t ignored = ::write(wake_fd_, &one, sizeof one);
    (void)ignored;
  });
}

void ResidentHost::FinishPopup() {
  popup_thread_.join();
  popup_running_ = false;
  pc_.EndPopup();
  tracker_->SetAnswering(false);
  pc_.ApplyPendingResize();
  Renderer& r = pc_.renderer();
  std::string out;
  if (!replay_overflow_ && !resized_in_popup_) {
    // Back to the screen as it was, then what the program wrote meanwhile, as it wrote it.
    AppendScreenRestore(popup_screen_, r, pc_.caps(), out);
    out += replay_;
  } else {
    // Too much happened to replay: the modes, then the whole screen from the tracker.
    scanner_.AppendModeState(out);
    tracker_->Capture(popup_screen_);
    popup_screen_.modes.AppendDrawingState(out);
    r.Invalidate();
    AppendScreenRestore(popup_screen_, r, pc_.caps(), out);
  }
  r.ForgetPenAndCursor();
  WriteTerminal(out);
  replay_.clear();
  if (replay_.capacity() > kReplayLimit) replay_.shrink_to_fit();
  last_output_ = Clock::now() - kTick;
}

// --- The end ---------------------------------------------------------------------------------

void ResidentHost::CloseOpenPopup() {
  // Esc closes every window of the browser; the screen then comes back as after any pop-up.
  for (int i = 0; i < 40 && popup_running_; ++i) {
    pc_.PushKey(27);
    pollfd p{wake_fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) == 1) {
      uint64_t v;
      while (::read(wake_fd_, &v, sizeof v) > 0) {
      }
      FinishPopup();
    }
  }
}

void ResidentHost::RestoreTerminal() {
  if (raw_) {
    CatchUp();
    std::string out;
    scanner_.AppendModeRestore(out);
    if (tracker_) tracker_->modes().AppendExitState(out);
    pc_.caps().ResetAttributes(out);
    pc_.caps().ShowCursor(out);
    WriteTerminal(out);
    ::tcsetattr(in_, TCSADRAIN, &saved_termios_);
    raw_ = false;
  }
  if (!socket_path_.empty()) {
    ::unlink(socket_path_.c_str());
    socket_path_.clear();
  }
  if (signal_fd_ >= 0) ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

}  // namespace vorlent
