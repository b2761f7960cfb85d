// Opening the pty pair and starting the shell. The child gets default signal handling and an
// empty signal mask back, so that the shell behaves as if started from a terminal.
#include "platform/host/shell_pty.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorlent {

// Opens a pty pair, forks a shell onto the slave side and keeps the master for the caller. Open
// must succeed before Start, whose child reopens the slave by the name Open stored. Resize acts on
// the master; Reap and Signal share the pid and the ended flag, so a reaped pid is not signalled
// again.
ShellPty::~ShellPty() {
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

bool ShellPty::Open(const termios* settings, int rows, int columns) {
  int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char name[128];
  if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof name) != 0) {
    ::close(fd);
    return false;
  }
  master_ = fd;
  slave_name_ = name;
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ >= 0 && settings != nullptr) ::tcsetattr(slave_, TCSANOW, settings);
  // Resize returns early without a master, so this has to follow the assignment of master_.
  Resize(rows, columns);
  return true;
}

pid_t ShellPty::Start(const char* shell,
                      const std::vector<std::pair<std::string, std::string>>& environment) {
  if (shell == nullptr || *shell == '\0') shell = "/bin/sh";
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // A blocked mask and ignored signals both survive exec, so they are reset here, before the
    // shell replaces the child.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGHUP, SIGTERM,
                  SIGWINCH}) {
      ::signal(s, SIG_DFL);
    }
    ::setsid();
    int slave = ::open(slave_name_.c_str(), O_RDWR);
    if (slave < 0) ::_exit(127);
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    // With 0, 1 or 2 closed at the fork, the slave may itself be a standard stream, which must
    // stay open.
    if (slave > 2) ::close(slave);
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    const char* base = std::strrchr(shell, '/');
    base = base != nullptr ? base + 1 : shell;
    ::execl(shell, base, static_cast<char*>(nullptr));
    ::execl("/bin/sh", "sh", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  pid_ = pid;
  return pid;
}

void ShellPty::Resize(int rows, int columns) {
  if (master_ < 0) return;
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &ws);
}

bool ShellPty::Reap() {
  if (ended_ || pid_ < 0) return true;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, WNOHANG);
  // waitpid gives 0 while the shell runs; ECHILD means no child is left to wait for, which also
  // counts as ended.
  if (r == pid_ || (r < 0 && errno == ECHILD)) ended_ = true;
  return ended_;
}

void ShellPty::Signal(int signal) {
  if (pid_ > 0 && !ended_) {
    // After setsid the child's pid is also its group's number; until then that group doesn't
    // exist, so the pid alone is tried.
    if (::kill(-pid_, signal) != 0) ::kill(pid_, signal);
  }
}

}  // namespace vorlent
