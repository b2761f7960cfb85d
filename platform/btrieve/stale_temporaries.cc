// Naming temporary files beside a target and sweeping the stale ones of the same target.
#include "platform/btrieve/stale_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace vorlent::btrieve {
namespace {

constexpr char kLettersAndDigits[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kSuffixLength = 6;
// A running save writes its file, syncs it and renames it; a file of the pattern unchanged for
// this long that no save holds was left behind. The lock alone decides but for the moment
// between making a file and locking it, and for saves of older versions, which took no lock.
constexpr time_t kStaleAfterSeconds = 10 * 60;

std::string BaseOf(const std::string& file) {
  size_t slash = file.rfind('/');
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

std::string FolderOf(const std::string& file) {
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool LooksLeftBehind(const struct stat& s, time_t now) {
  return S_ISREG(s.st_mode) && s.st_nlink == 1 && s.st_uid == geteuid() &&
         s.st_mtime + kStaleAfterSeconds < now;
}

// Removes `name` in `folder` if it is left behind, looked at once more with it open and locked
// so that neither a running save nor a file put under the name meanwhile is removed.
void RemoveIfLeftBehind(int folder, const char* name, time_t now) {
  struct stat by_name;
  if (fstatat(folder, name, &by_name, AT_SYMLINK_NOFOLLOW) != 0 || !LooksLeftBehind(by_name, now))
    return;
  int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat open_file;
  if (fstat(fd, &open_file) == 0 && SameFile(open_file, by_name) &&
      LooksLeftBehind(open_file, now) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      fstatat(folder, name, &by_name, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(open_file, by_name)) {
    unlinkat(folder, name, 0);
  }
  close(fd);
}

}  // namespace

std::string TemporaryNameFor(const std::string& file) {
  unsigned char random[kSuffixLength];
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Without the random source the name still differs from call to call and process to
    // process; a name taken is tried again by the caller.
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    unsigned long long mix = static_cast<unsigned long long>(t.tv_nsec) * 2654435761ULL ^
                             static_cast<unsigned long long>(getpid()) << 20;
    for (unsigned char& r : random) {
      r = static_cast<unsigned char>(mix);
      mix = mix >> 8 | mix << 56;
    }
  }
  std::string name = file + ".";
  for (unsigned char r : random) name += kLettersAndDigits[r % (sizeof kLettersAndDigits - 1)];
  return name;
}

bool IsTemporaryNameOf(const std::string& name, const std::string& base) {
  if (name.size() != base.size() + 1 + kSuffixLength || name.compare(0, base.size(), base) != 0 ||
      name[base.size()] != '.')
    return false;
  for (size_t i = base.size() + 1; i < name.size(); ++i) {
    char c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

void RemoveStaleTemporaries(const std::string& file) {
  DIR* dir = opendir(FolderOf(file).c_str());
  if (dir == nullptr) return;
  const std::string base = BaseOf(file);
  const time_t now = time(nullptr);
  while (const struct dirent* entry = readdir(dir)) {
    if (IsTemporaryNameOf(entry->d_name, base)) RemoveIfLeftBehind(dirfd(dir), entry->d_name, now);
  }
  closedir(dir);
}

}  // namespace vorlent::btrieve
