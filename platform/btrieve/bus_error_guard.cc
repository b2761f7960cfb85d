// The SIGBUS handler and its table of mappings. The table is a fixed array of atomics that the
// handler reads without a lock, each slot behind a sequence number, so that nothing inside the
// handler allocates, locks or calls what a signal handler may not.
#include "platform/btrieve/bus_error_guard.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

namespace vorlent::btrieve {
namespace {

// vlt-recmgr may hold hundreds of files open, each a data mapping and one mapping per key's
// cache file. A mapping beyond the table is refused rather than left unguarded: a truncation
// would then end the process, and in vlt-recmgr every terminal's session with it.
constexpr int kSlots = 4096;

struct Slot {
  // Odd while the slot is written. What the handler read counts only when the number was even
  // and the same before and after.
  std::atomic<uint64_t> sequence{0};
  std::atomic<uintptr_t> start{0};  // 0: the slot is free
  std::atomic<size_t> length{0};    // whole pages
  std::atomic<std::atomic<bool>*> damaged{nullptr};
};

struct Guard {
  Slot slots[kSlots];
  // One past the highest slot ever used: the handler looks no further.
  std::atomic<int> used{0};
  uintptr_t page_size = 4096;
  // What SIGBUS did before the guard: faults that are not a mapping's go there.
  struct sigaction previous {};
  bool installed = false;
  std::once_flag once;
};
constinit Guard guard;

bool BeginWrite(Slot& slot, uint64_t seen) {
  return (seen & 1) == 0 && slot.sequence.compare_exchange_strong(seen, seen + 1);
}
void EndWrite(Slot& slot, uint64_t seen) {
  slot.sequence.store(seen + 2);
}

// The zeros go from the faulting page to the mapping's end: a file that shrank is gone from
// there on, and one repair instead of one per page keeps the process's map count small. Pages
// before the fault are left; once damaged, nothing read from the mapping is trusted anyway.
bool Repair(uintptr_t address) {
  int used = guard.used.load();
  for (int i = 0; i < used; ++i) {
    Slot& slot = guard.slots[i];
    uint64_t before = slot.sequence.load();
    if ((before & 1) != 0) continue;
    uintptr_t start = slot.start.load();
    size_t length = slot.length.load();
    std::atomic<bool>* damaged = slot.damaged.load();
    if (slot.sequence.load() != before || start == 0) continue;
    if (address < start || address - start >= length) continue;
    // The faulting thread is reading this mapping, so it is alive until the handler returns.
    uintptr_t page = address & ~(guard.page_size - 1);
    // Marked first: a reader that sees the zeros then sees the mark.
    damaged->store(true);
    // The system call itself, not the library's mmap, which a sanitizer may wrap with
    // bookkeeping of its own.
    long mapped = ::syscall(SYS_mmap, page, start + length - page, PROT_READ,
                            MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return mapped == static_cast<long>(page);
  }
  return false;
}

void SetDefault(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

// Does with the signal what the system would have done under the disposition the guard found:
// the handler runs with its mask (and once, when it asked for that), an ignored signal that
// was sent is dropped, and under the default action the process ends as it would have.
void PassOn(int signal, siginfo_t* info, void* context) {
  const struct sigaction& previous = guard.previous;
  // Sent with kill or raise: no faulting instruction runs again.
  bool sent = info == nullptr || info->si_code <= 0;
  bool handler = (previous.sa_flags & SA_SIGINFO) != 0 ||
                 (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN);
  if (handler) {
    if ((previous.sa_flags & SA_RESETHAND) != 0) SetDefault(signal);
    sigset_t mask = previous.sa_mask;
    if ((previous.sa_flags & SA_NODEFER) == 0) sigaddset(&mask, signal);
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &mask, &before);
    if ((previous.sa_flags & SA_SIGINFO) != 0)
      previous.sa_sigaction(signal, info, context);
    else
      previous.sa_handler(signal);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return;
  }
  if (previous.sa_handler == SIG_IGN && sent) return;
  // A fault cannot be ignored: the system ends the process for it as under the default.
  SetDefault(signal);
  // A fault happens again as the read runs again, now under the default action.
  if (sent) ::raise(signal);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
  int saved_errno = errno;
  bool repaired = info != nullptr && info->si_code == BUS_ADRERR &&
                  Repair(reinterpret_cast<uintptr_t>(info->si_addr));
  if (!repaired) PassOn(signal, info, context);
  errno = saved_errno;
}

}  // namespace

bool BusErrorGuard::Install() {
  std::call_once(guard.once, [] {
    long page_size = ::sysconf(_SC_PAGESIZE);
    if (page_size > 0) guard.page_size = static_cast<uintptr_t>(page_size);
    // Asked before the handler goes in, so that it never runs with the old disposition unknown.
    if (::sigaction(SIGBUS, nullptr, &guard.previous) != 0) return;
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    // SA_NODEFER: the handler may pass a fault on to a disposition that raises it again.
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    guard.installed = ::sigaction(SIGBUS, &action, nullptr) == 0;
  });
  return guard.installed;
}

int BusErrorGuard::Register(const void* start, size_t length, std::atomic<bool>* damaged) {
  uintptr_t first = reinterpret_cast<uintptr_t>(start);
  size_t pages = (length + guard.page_size - 1) & ~(guard.page_size - 1);
  for (int i = 0; i < kSlots; ++i) {
    Slot& slot = guard.slots[i];
    uint64_t seen = slot.sequence.load();
    if (slot.start.load() != 0 || !BeginWrite(slot, seen)) continue;
    int used = guard.used.load();
    while (used < i + 1 && !guard.used.compare_exchange_weak(used, i + 1)) {
    }
    slot.start.store(first);
    slot.length.store(pages);
    slot.damaged.store(damaged);
    EndWrite(slot, seen);
    return i;
  }
  return -1;
}

void BusErrorGuard::Unregister(int slot_index) {
  Slot& slot = guard.slots[slot_index];
  uint64_t seen = slot.sequence.load();
  while (!BeginWrite(slot, seen)) seen = slot.sequence.load();
  slot.start.store(0);
  slot.length.store(0);
  slot.damaged.store(nullptr);
  EndWrite(slot, seen);
}

}  // namespace vorlent::btrieve
