// An allocation counter for the real program: loaded with LD_PRELOAD, it counts every call of
// malloc, calloc, realloc and the aligned forms (operator new comes through malloc) and, on
// SIGUSR1, writes "<signals> <allocations>" to the file named in VLT_ALLOC_COUNT_FILE. It takes
// itself out of LD_PRELOAD at once, so the shell the program starts is not counted.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {

std::atomic<uint64_t> allocations{0};
std::atomic<uint64_t> signals{0};
char count_file[512];

void Append(char*& at, uint64_t value) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n > 0) *at++ = digits[--n];
}

void OnReport(int) {
  uint64_t count = allocations.load();
  uint64_t seen = ++signals;
  char line[64];
  char* at = line;
  Append(at, seen);
  *at++ = ' ';
  Append(at, count);
  *at++ = '\n';
  int fd = ::open(count_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, line, static_cast<size_t>(at - line));
  (void)ignored;
  ::close(fd);
}

__attribute__((constructor)) void Install() {
  const char* file = getenv("VLT_ALLOC_COUNT_FILE");
  if (file != nullptr && strlen(file) < sizeof count_file) strcpy(count_file, file);
  unsetenv("LD_PRELOAD");
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = OnReport;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR1, &action, nullptr);
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  ++allocations;
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  ++allocations;
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  ++allocations;
  return __libc_realloc(p, size);
}
void free(void* p) {
  __libc_free(p);
}
void* memalign(size_t alignment, size_t size) {
  ++allocations;
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  ++allocations;
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  ++allocations;
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}

}  // extern "C"
