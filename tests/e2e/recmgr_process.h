// The real vlt-recmgr for the end-to-end tests, started in the foreground on the default
// socket of a runtime directory of the test's own, and stopped again.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace vorlent::testing {

// vlt-recmgr in the foreground on the default socket of `runtime_dir`, its standard error kept
// in a file there.
class Recmgr {
 public:
  explicit Recmgr(std::string runtime_dir) : dir_(std::move(runtime_dir)) {}
  ~Recmgr() { Stop(); }

  bool Start() {
    log_ = dir_ + "/recmgr-" + std::to_string(++starts_) + ".log";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
      ::unsetenv("VORLENT_RECMGR_SOCKET");
      FILE* f = std::freopen(log_.c_str(), "w", stderr);
      if (f == nullptr) _exit(126);
      std::string program = std::string(VORLENT_BINARY_DIR) + "/vlt-recmgr";
      ::execl(program.c_str(), program.c_str(), "--foreground", nullptr);
      _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Log().find("serving") != std::string::npos) return true;
      std::this_thread::yield();
    }
    return false;
  }
  // Stops it; what it logged.
  std::string Stop() {
    if (pid_ <= 0) return "";
    ::kill(pid_, SIGCONT);  // a server left stopped takes it too (first: see ServerProcess)
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return Log();
  }
  pid_t pid() const { return pid_; }

 private:
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir_;
  std::string log_;
  int starts_ = 0;
  pid_t pid_ = -1;
};

}  // namespace vorlent::testing
