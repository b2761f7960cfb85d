// A benchmark's own folder for the files it makes (a header only: every bench/*.cc is a program
// of its own). Whatever ends the benchmark (its end, an error, Ctrl+C, a kill with TERM or HUP),
// the folder goes with it. The ending signals are blocked everywhere but in one thread that
// waits for them, so the removal runs as ordinary code; a program the benchmark starts must
// unblock them (UnblockEndingSignals) before it runs.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace vorlent::bench {

namespace run_folder_detail {
struct State {
  std::mutex mutex;
  std::string dir;
  void (*before_removing)(const std::string&) = nullptr;
};
inline State& Shared() {
  static State state;
  return state;
}
inline sigset_t EndingSignals() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, sig);
  return ending;
}
}  // namespace run_folder_detail

// Removes the folder now (once; later calls do nothing).
inline void RemoveRunFolder() {
  run_folder_detail::State& s = run_folder_detail::Shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.dir.empty()) return;
  if (s.before_removing != nullptr) s.before_removing(s.dir);
  std::error_code ignored;
  std::filesystem::remove_all(s.dir, ignored);
  s.dir.clear();
}

// Makes /tmp/<prefix>-XXXXXX and returns its path ("" if it cannot be made). `before_removing`
// runs with the path before it is removed (to stop a server whose socket lies in it, say).
inline std::string MakeRunFolder(const std::string& prefix,
                                 void (*before_removing)(const std::string&) = nullptr) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return "";
  run_folder_detail::State& s = run_folder_detail::Shared();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.dir = pattern;
    s.before_removing = before_removing;
  }
  std::atexit(RemoveRunFolder);
  sigset_t ending = run_folder_detail::EndingSignals();
  ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  std::thread([ending] {
    int sig = 0;
    sigwait(&ending, &sig);
    RemoveRunFolder();
    ::_exit(128 + sig);
  }).detach();
  return pattern;
}

// For a child process before it runs another program: the signals that end it work as usual.
inline void UnblockEndingSignals() {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace vorlent::bench
