// Runs a few independent jobs at once, one thread each (the first on the caller's), and
// returns when all have ended. A job's exception (running out of memory, say) is raised again
// in the caller once every job has ended, so no thread outlives the data it works on. When no
// further thread can be started, the job runs on the caller's thread instead: slower, never
// lost.
#pragma once

#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace vorlent::btrieve {

inline void RunTogether(const std::vector<std::function<void()>>& jobs) {
  std::vector<std::exception_ptr> errors(jobs.size());
  auto run = [&](size_t i) {
    try {
      jobs[i]();
    } catch (...) {
      errors[i] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> threads;
    threads.reserve(jobs.size());
    for (size_t i = 1; i < jobs.size(); ++i) {
      try {
        threads.emplace_back(run, i);
      } catch (const std::system_error&) {
        run(i);
      }
    }
    if (!jobs.empty()) run(0);
  }  // every thread joined here
  for (const std::exception_ptr& e : errors) {
    if (e) std::rethrow_exception(e);
  }
}

// Threads worth using for one job split in parts: the machine's cores, at most `cap`.
inline size_t UsefulThreads(size_t cap) {
  size_t n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : (n < cap ? n : cap);
}

}  // namespace vorlent::btrieve
