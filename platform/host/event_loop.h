// The host's loop: it waits on its descriptors with poll and calls the handler of each one that
// is ready, as tmux does with libevent. A dozen descriptors and one deadline at a time need no
// library: poll says all there is to say, and the loop stays free of allocation (a fixed table,
// no growth while handlers run; a handler may watch or unwatch descriptors, its own included).
#pragma once

#include <poll.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace vorlent {

class EventLoop {
 public:
  using Time = std::chrono::steady_clock::time_point;
  using Handler = std::function<void()>;
  static constexpr int kMaxWatched = 64;

  // Calls `handler` whenever `fd` is readable, hung up or in error. False when the table is
  // full. Watching a descriptor again replaces its handler.
  bool Watch(int fd, Handler handler);
  void Unwatch(int fd);

  // Waits until a descriptor is ready or `deadline` has come (none: without end), then calls
  // the ready ones' handlers in the order they were watched. False when poll fails.
  bool RunOnce(std::optional<Time> deadline);

 private:
  struct Entry {
    int fd = -1;
    Handler handler;
  };
  std::array<Entry, kMaxWatched> entries_{};
  std::array<pollfd, kMaxWatched> polled_{};
  int count_ = 0;
};

}  // namespace vorlent
