// The resident host's way in and out: the terminal in raw mode, the pseudo-terminal, the
// socket, the signals, the banner; and at the end everything put back, each step checked. Every
// reason the host cannot start is told on standard error.
#include <dirent.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/fatal_signals.h"
#include "platform/host/resident_host.h"

namespace vorlent {
namespace {

bool TerminalSize(int fd, int* rows, int* columns) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  *rows = ws.ws_row;
  *columns = ws.ws_col;
  return true;
}

// A copy that was killed leaves its socket behind; one whose process is gone is removed, so the
// directory does not fill up with them.
void RemoveStaleSockets(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = ::readdir(d)) {
    if (std::strncmp(e->d_name, "host-", 5) != 0) continue;
    char* end = nullptr;
    long pid = std::strtol(e->d_name + 5, &end, 10);
    if (end == e->d_name + 5 || *end != '\0' || pid <= 0) continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

}  // namespace

bool ResidentHost::Explain(const char* reason) {
  std::string line = std::string("vorlent: ") + reason + "\n";
  WriteAllTo(STDERR_FILENO, line.data(), line.size());
  return false;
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
  scheduler_.TerminalSize(rows_, columns_);
  if (::tcgetattr(in_, &saved_termios_) != 0)
    return Explain("the terminal's settings cannot be read");
  if (!shell_.Open(&saved_termios_, rows_, columns_))
    return Explain("no pseudo-terminal can be had");

  std::string dir = HostSocketDirectory();
  if (dir.empty()) return Explain("no private socket directory (it must be the user's, mode 0700)");
  RemoveStaleSockets(dir);
  if (!chain_.Listen(dir + "/host-" + std::to_string(::getpid())))
    return Explain("the host's socket cannot be made");

  sigset_t mask;
  sigemptyset(&mask);
  for (int s : {SIGCHLD, SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&mask, s);
  if (::pthread_sigmask(SIG_BLOCK, &mask, &old_mask_) != 0)
    return Explain("the host's signals cannot be blocked");
  ::signal(SIGPIPE, SIG_IGN);
  signal_fd_ = ::signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signal_fd_ < 0) return Explain("no signal descriptor can be had");
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) return Explain("no event descriptor can be had");

  if (!output_.Start(rows_, columns_)) return Explain("no memory for the terminal's output");

  termios raw = saved_termios_;
  ::cfmakeraw(&raw);
  if (::tcsetattr(in_, TCSADRAIN, &raw) != 0)
    return Explain("the terminal cannot be put in raw mode");
  raw_ = true;

  // What a fault leaves must still be a usable terminal: every mode a program commonly
  // switches goes back to its default, with the pen and the cursor.
  std::string restore =
      "\x1b[?1049l\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[?2004l\x1b[?1l\x1b>";
  TerminalModes::AppendDefaults(restore);
  pc_.caps().ResetAttributes(restore);
  pc_.caps().ShowCursor(restore);
  InstallFatalSignalHandlers(in_, saved_termios_, out_, restore, chain_.socket_path());

  activation_.Start(
      [this] {
        callbacks.run_activation();
        pc_.Flush();
      },
      [this] {
        uint64_t one = 1;
        ssize_t ignored = ::write(wake_fd_, &one, sizeof one);
        (void)ignored;
      });
  buffer_.resize(TerminalWriter::kChunkSize);
  return true;
}

void ResidentHost::ShowBanner() {
  pc_.PrepareScreen(rows_, columns_);
  pc_.renderer().Invalidate();
  pc_.CaptureOutput(true);
  if (callbacks.residency_callback != nullptr) callbacks.residency_callback(0);
  pc_.CaptureOutput(false);
  std::string out;
  pc_.caps().EnableLineDrawing(out);
  pc_.Draw(out, true);
  // The shell's programs find the character sets as the terminal had them.
  if (pc_.caps().enables_line_drawing()) out += "\x1b)B";
  // The shell starts below the banner; what the banner wrote to standard output follows.
  Renderer& r = pc_.renderer();
  r.ResetPen(out);
  r.PlaceCursor(true, pc_.LastUsedRow() + 1, 0, out);
  for (char c : pc_.TakeCapturedOutput()) {
    if (c == '\n') out += '\r';
    out += c;
  }
  output_.WriteTracked(out);
}

void ResidentHost::RestoreTerminal() {
  if (raw_) {
    std::string out;
    output_.With([&](Tracker* tracker, OutputScanner& scanner) {
      scanner.AppendModeRestore(out);
      if (tracker != nullptr) tracker->modes().AppendExitState(out);
    });
    pc_.caps().ResetAttributes(out);
    pc_.caps().ShowCursor(out);
    output_.WriteTerminal(out);
    int result;
    do {
      result = ::tcsetattr(in_, TCSADRAIN, &saved_termios_);
    } while (result != 0 && errno == EINTR);
    if (result != 0) Explain("the terminal's settings could not be put back (try `stty sane`)");
    raw_ = false;
  }
  RemoveFatalSignalHandlers();
  chain_.Close();
  if (signal_fd_ >= 0 && ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr) != 0)
    Explain("the signal mask could not be put back");
}

}  // namespace vorlent
