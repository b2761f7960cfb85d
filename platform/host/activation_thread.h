// The thread that runs the pop-ups' activations: made once, when the host goes resident, and
// kept for the life of the process, so that a pop-up starts without making a thread (nothing
// is allocated between the hot key and the restored screen). Run hands it one activation at a
// time; when that returns, `done` is called on this thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vorlent {

class ActivationThread {
 public:
  ActivationThread() = default;
  // Waits for an activation that runs; the thread is left to end with the process when the
  // activation would not return (the host exits then without waiting).
  ~ActivationThread();
  ActivationThread(const ActivationThread&) = delete;
  ActivationThread& operator=(const ActivationThread&) = delete;

  // Starts the thread; `work` is what each Run does, `done` what follows it.
  void Start(std::function<void()> work, std::function<void()> done);
  // Makes the thread run `work` once. REQUIRES: none runs now.
  void Run();
  // True from Run until `done` has been called.
  bool running();
  // Gives up on the thread: the destructor will not wait for it.
  void Abandon();

 private:
  void Serve();

  std::function<void()> work_;
  std::function<void()> done_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool requested_ = false;
  bool running_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vorlent
