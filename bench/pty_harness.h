// The benchmarks' terminal (a header only: every bench/*.cc is a program of its own): a
// pseudo-terminal whose master side this process reads as fast as a terminal would, with a program
// started on its slave side. The same harness runs the bare program, the program under vorlent, and
// the program under tmux.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench/process_memory.h"
#include "bench/run_folder.h"

namespace vorlent::bench {

using Clock = std::chrono::steady_clock;

class PtyHarness {
 public:
  ~PtyHarness();
  // Starts `argv` on a fresh pty of this size with `environment` added (NAME=value).
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             int rows = 25, int columns = 80);
  pid_t pid() const { return pid_; }

  // Reads what arrives; true while the program is alive and the pty open.
  bool Pump(int timeout_ms);
  // Reads until the program has ended.
  void WaitForExit();
  // Reads until `text` has arrived since the last Mark(); false after `seconds`.
  bool WaitFor(const std::string& text, double seconds = 10);
  // Reads until anything has arrived since the last Mark(); false after `seconds`.
  bool WaitForOutput(double seconds);
  // Reads until `done()` holds; false after `seconds`.
  bool WaitUntil(const std::function<bool()>& done, double seconds);
  // Everything read from now on is also given to `observer` (a screen model, say).
  void Observe(std::function<void(const char*, size_t)> observer) {
    observer_ = std::move(observer);
  }
  // Reads until nothing has arrived for `quiet_ms`.
  void WaitQuiet(int quiet_ms);
  void Send(const std::string& bytes);
  // Starts counting received bytes afresh.
  void Mark();
  size_t received() const { return received_; }
  const std::string& since_mark() const { return since_mark_; }
  Clock::time_point first_byte_after_mark() const { return first_byte_; }
  // Resident set size of the started program, in KiB, and its private memory (anonymous or
  // privately written pages: see process_memory.h), -1 when it cannot be read.
  long ResidentKib() const;
  long PrivateKib() const;
  // Processor time the started program has used, user and system, in seconds.
  double CpuSeconds() const;

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  size_t received_ = 0;
  std::string since_mark_;
  bool keep_ = true;
  Clock::time_point first_byte_{};
  std::function<void(const char*, size_t)> observer_;
};

inline PtyHarness::~PtyHarness() {
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

inline bool PtyHarness::Start(const std::vector<std::string>& argv,
                              const std::vector<std::string>& environment, int rows, int columns) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(columns);
  pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    // The benchmark blocks the signals that end it for its clean-up thread; the program under
    // test gets them as usual.
    UnblockEndingSignals();
    ::unsetenv("VORLENT_HOST_SOCKET");
    ::unsetenv("TMUX");
    ::setenv("TERM", "xterm-256color", 1);
    for (const std::string& e : environment) ::putenv(::strdup(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return true;
}

inline bool PtyHarness::Pump(int timeout_ms) {
  if (ended_) return false;
  pollfd p{master_, POLLIN, 0};
  int n = ::poll(&p, 1, timeout_ms);
  if (n <= 0) return true;
  char buffer[65536];
  ssize_t got = ::read(master_, buffer, sizeof buffer);
  if (got <= 0) {
    ::waitpid(pid_, nullptr, 0);
    ended_ = true;
    return false;
  }
  if (received_ == 0) first_byte_ = Clock::now();
  if (observer_) observer_(buffer, static_cast<size_t>(got));
  received_ += static_cast<size_t>(got);
  if (keep_) {
    since_mark_.append(buffer, static_cast<size_t>(got));
    if (since_mark_.size() > (1u << 20)) since_mark_.erase(0, since_mark_.size() - (1u << 16));
  }
  return true;
}

inline void PtyHarness::WaitForExit() {
  while (Pump(1000)) {
  }
}

inline bool PtyHarness::WaitUntil(const std::function<bool()>& done, double seconds) {
  auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (!done()) {
    if (Clock::now() > deadline || !Pump(10)) return false;
  }
  return true;
}

inline bool PtyHarness::WaitFor(const std::string& text, double seconds) {
  return WaitUntil([&] { return since_mark_.find(text) != std::string::npos; }, seconds);
}

inline bool PtyHarness::WaitForOutput(double seconds) {
  return WaitUntil([&] { return received_ > 0; }, seconds);
}

inline void PtyHarness::WaitQuiet(int quiet_ms) {
  for (;;) {
    size_t before = received_;
    auto until = Clock::now() + std::chrono::milliseconds(quiet_ms);
    while (Clock::now() < until) {
      if (!Pump(5)) return;
    }
    if (received_ == before) return;
  }
}

inline void PtyHarness::Send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

inline void PtyHarness::Mark() {
  received_ = 0;
  since_mark_.clear();
}

inline long PtyHarness::ResidentKib() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

inline long PtyHarness::PrivateKib() const {
  ProcessMemory m = ReadProcessMemory(pid_);
  return m.read ? m.private_kib : -1;
}

inline double PtyHarness::CpuSeconds() const {
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::atof(field.c_str());  // utime, stime
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace vorlent::bench
