// Waiting and dispatching.
#include "platform/host/event_loop.h"

#include <cerrno>
#include <utility>

namespace vorlent {

bool EventLoop::Watch(int fd, Handler handler) {
  if (fd < 0) return false;
  for (int i = 0; i < count_; ++i) {
    if (entries_[i].fd == fd) {
      entries_[i].handler = std::move(handler);
      return true;
    }
  }
  if (count_ == kMaxWatched) return false;
  entries_[count_].fd = fd;
  entries_[count_].handler = std::move(handler);
  ++count_;
  return true;
}

void EventLoop::Unwatch(int fd) {
  // The entry is only marked; RunOnce drops it after the handlers have run, so that a handler
  // running now is never moved or destroyed under itself.
  for (int i = 0; i < count_; ++i) {
    if (entries_[i].fd == fd) entries_[i].fd = -1;
  }
}

bool EventLoop::RunOnce(std::optional<Time> deadline) {
  int n = 0;
  for (int i = 0; i < count_; ++i) polled_[n++] = {entries_[i].fd, POLLIN, 0};
  int timeout = -1;
  if (deadline) {
    auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    timeout = wait.count() < 0 ? 0 : static_cast<int>(wait.count());
  }
  int ready = ::poll(polled_.data(), static_cast<nfds_t>(n), timeout);
  if (ready < 0) return errno == EINTR;
  for (int i = 0; i < n && ready > 0; ++i) {
    if ((polled_[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
    --ready;
    // Still watched, and still the same descriptor (not unwatched and reused meanwhile).
    if (entries_[i].fd == polled_[i].fd && entries_[i].fd >= 0) entries_[i].handler();
  }
  int kept = 0;
  for (int i = 0; i < count_; ++i) {
    if (entries_[i].fd < 0) continue;
    if (kept != i) entries_[kept] = std::move(entries_[i]);
    ++kept;
  }
  for (int i = kept; i < count_; ++i) entries_[i] = Entry{};
  count_ = kept;
  return true;
}

}  // namespace vorlent
