// A mutex that clang's thread-safety analysis knows, and the attribute macros that name what it
// guards. State two threads share is declared GUARDED_BY its lock, so that a build with
// -Wthread-safety refuses any access made without holding it; other compilers see plain code.
#pragma once

#include <mutex>

#if defined(__clang__)
#define VLT_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define VLT_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) VLT_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY VLT_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) VLT_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) VLT_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define REQUIRES(...) VLT_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) VLT_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) VLT_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) VLT_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))

namespace vorlent {

class CAPABILITY("mutex") GuardMutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

class SCOPED_CAPABILITY GuardLock {
 public:
  explicit GuardLock(GuardMutex& m) ACQUIRE(m) : m_(m) { m_.lock(); }
  ~GuardLock() RELEASE() { m_.unlock(); }
  GuardLock(const GuardLock&) = delete;
  GuardLock& operator=(const GuardLock&) = delete;

 private:
  GuardMutex& m_;
};

}  // namespace vorlent
