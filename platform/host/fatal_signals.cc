// The fatal-signal handler and what it works from: fixed buffers filled before it can run.
#include "platform/host/fatal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace vorlent {
namespace {

constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};

struct Prepared {
  int in = -1;
  int out = -1;
  termios saved{};
  char restore[512] = {};
  size_t restore_length = 0;
  char socket[256] = {};
  volatile sig_atomic_t armed = 0;
  // What each signal did before, put back when the host ends.
  struct sigaction previous[std::size(kFatal)] = {};
};
Prepared prepared;

void OnFatalSignal(int signal) {
  if (prepared.armed) {
    prepared.armed = 0;
    ::tcsetattr(prepared.in, TCSANOW, &prepared.saved);
    size_t done = 0;
    while (done < prepared.restore_length) {
      ssize_t n = ::write(prepared.out, prepared.restore + done, prepared.restore_length - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (prepared.socket[0] != '\0') ::unlink(prepared.socket);
  }
  // SA_RESETHAND has put the default action back: the signal now ends the process as usual
  // (with its core, when the user allows one).
  ::raise(signal);
}

bool IsOurs(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == OnFatalSignal;
}

}  // namespace

void InstallFatalSignalHandlers(int terminal_in, const termios& saved, int terminal_out,
                                const std::string& restore, const std::string& socket_path) {
  prepared.in = terminal_in;
  prepared.out = terminal_out;
  prepared.saved = saved;
  prepared.restore_length = std::min(restore.size(), sizeof prepared.restore);
  std::memcpy(prepared.restore, restore.data(), prepared.restore_length);
  prepared.socket[0] = '\0';
  if (socket_path.size() < sizeof prepared.socket)
    std::memcpy(prepared.socket, socket_path.c_str(), socket_path.size() + 1);
  prepared.armed = 1;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnFatalSignal;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kFatal); ++i) {
    struct sigaction before;
    if (::sigaction(kFatal[i], &action, &before) == 0 && !IsOurs(before))
      prepared.previous[i] = before;
  }
}

void RemoveFatalSignalHandlers() {
  prepared.armed = 0;
  // A handler installed on top since (the mapped files' SIGBUS guard) stays: it passes what is
  // not its own on to this one, which now only lets the signal take its course.
  for (size_t i = 0; i < std::size(kFatal); ++i) {
    struct sigaction current;
    if (::sigaction(kFatal[i], nullptr, &current) == 0 && IsOurs(current))
      ::sigaction(kFatal[i], &prepared.previous[i], nullptr);
  }
}

}  // namespace vorlent
