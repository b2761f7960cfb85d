// The activation thread's hand-over.
#include "platform/host/activation_thread.h"

#include <utility>

namespace vorlent {

ActivationThread::~ActivationThread() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so the thread cannot test its condition, miss the change and then sleep
    // through the notify.
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ActivationThread::Start(std::function<void()> work, std::function<void()> done) {
  work_ = std::move(work);
  done_ = std::move(done);
  // Started last, because Serve calls work_ and done_ without the lock.
  thread_ = std::thread([this] { Serve(); });
}

void ActivationThread::Run() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requested_ = true;
    running_ = true;
  }
  wake_.notify_all();
}

bool ActivationThread::running() {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

void ActivationThread::Abandon() {
  if (thread_.joinable()) thread_.detach();
}

void ActivationThread::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return requested_ || stopping_; });
    // A request still pending at shutdown is served before the thread ends.
    if (!requested_) return;
    requested_ = false;
    lock.unlock();
    work_();
    lock.lock();
    // Cleared before done_, so whoever done_ wakes already finds running() false;
    // ResidentHost::OnWake finishes the pop-up only then.
    running_ = false;
    lock.unlock();
    done_();
    lock.lock();
  }
}

}  // namespace vorlent
