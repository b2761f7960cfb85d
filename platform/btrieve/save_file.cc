// The target checks and the two ways of writing: through a renamed temporary file, or in place
// for devices and FIFOs.
#include "platform/btrieve/save_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace vorlent::btrieve {
namespace {

bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

std::string SystemError(const std::string& what, int code) {
  return what + ": " + std::strerror(code);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Why a node of this kind is never written, or nullptr when it may be.
const char* RefusedKind(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISSOCK(mode)) return "is a socket";
  if (S_ISBLK(mode)) return "is a block device, which is never written";
  if (!S_ISREG(mode) && !S_ISCHR(mode) && !S_ISFIFO(mode)) return "is not a file";
  return nullptr;
}

bool WriteAll(int fd, const std::vector<uint8_t>& image) {
  size_t done = 0;
  while (done < image.size()) {
    ssize_t n = write(fd, image.data() + done, image.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// A device or FIFO: opened as it is, without creating or truncating anything.
bool WriteInPlace(const Target& target, const std::vector<uint8_t>& image, std::string* error) {
  int fd = open(target.file.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Fail(error, SystemError("cannot open " + target.file, errno));
  struct stat now;
  // Between the look and the open the name may have been given to something else.
  if (fstat(fd, &now) != 0 || !SameFile(now, target.status)) {
    close(fd);
    return Fail(error, target.file + " changed while it was being written; nothing written");
  }
  bool ok = WriteAll(fd, image);
  int saved = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) return Fail(error, SystemError("cannot write " + target.file, saved));
  return true;
}

std::string FolderOf(const std::string& file) {
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// Gives the new file the old one's owner, group and permission bits, or for a new file the
// permissions that open() would give (0666 less the umask). The owner can change only for a
// privileged process; the group also for a member of it. Either is kept silently as it comes
// when it cannot be given, as cp -p does.
void TakeOverAttributes(int fd, const Target& target) {
  if (target.kind == TargetKind::kRegular) {
    const struct stat& s = target.status;
    if (s.st_uid != geteuid() || s.st_gid != getegid()) {
      if (fchown(fd, s.st_uid, s.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), s.st_gid)) {
        // Owned by this user from now on; the permission bits still come across.
      }
    }
    fchmod(fd, s.st_mode & 0777);
    return;
  }
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
}

// The signals that end a program from outside (Ctrl+C, kill, a closed terminal, a file-size
// limit) wait while the temporary file exists, so that none ends the program with the file
// left behind: it ends once the file is renamed or removed. A write past a file-size limit then
// fails with EFBIG instead, and is reported.
class EndSignalsDeferred {
 public:
  EndSignalsDeferred() {
    sigset_t deferred;
    sigemptyset(&deferred);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ}) sigaddset(&deferred, signal);
    pthread_sigmask(SIG_BLOCK, &deferred, &before_);
  }
  ~EndSignalsDeferred() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  EndSignalsDeferred(const EndSignalsDeferred&) = delete;
  EndSignalsDeferred& operator=(const EndSignalsDeferred&) = delete;

 private:
  sigset_t before_;
};

// The temporary file beside the target: written, synced, renamed over it, then the folder
// synced so that the rename itself survives a crash.
bool ReplaceWhole(const Target& target, const std::vector<uint8_t>& image, std::string* error) {
  EndSignalsDeferred deferred;
  std::string temp = target.file + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    return Fail(error, SystemError("cannot create a file beside " + target.file, errno));
  }
  TakeOverAttributes(fd, target);
  bool ok = WriteAll(fd, image) && fsync(fd) == 0;
  int saved = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && rename(temp.c_str(), target.file.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    return Fail(error, SystemError("cannot write " + target.file, saved));
  }
  int folder = open(FolderOf(target.file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Some file systems cannot sync a directory (EINVAL); the rename is then as safe as they make
  // it. Any other failure means the new name may not survive a crash, and is reported.
  if (folder >= 0 && fsync(folder) != 0 && errno != EINVAL) {
    saved = errno;
    close(folder);
    return Fail(error, SystemError(target.file + " was written, but its folder could not be synced",
                                   saved));
  }
  if (folder >= 0) close(folder);
  return true;
}

}  // namespace

TargetCheck CheckTarget(const std::string& path, const SaveOptions& options, Target* target,
                        std::string* error) {
  *target = Target{};
  target->file = path;
  if (lstat(path.c_str(), &target->status) != 0) {
    if (errno != ENOENT) {
      Fail(error, SystemError("cannot write " + path, errno));
      return TargetCheck::kRefused;
    }
    return TargetCheck::kWritable;
  }
  if (S_ISLNK(target->status.st_mode)) {
    std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
    if (resolved == nullptr) {
      Fail(error, errno == ENOENT
                      ? path + " is a symbolic link to a file that does not exist; nothing written"
                      : SystemError("cannot follow the symbolic link " + path, errno));
      return TargetCheck::kRefused;
    }
    target->file = resolved.get();
    if (stat(target->file.c_str(), &target->status) != 0) {
      Fail(error, SystemError("cannot write " + target->file, errno));
      return TargetCheck::kRefused;
    }
  }
  if (const char* why = RefusedKind(target->status.st_mode)) {
    Fail(error, path + " " + why + "; nothing written");
    return TargetCheck::kRefused;
  }
  target->kind = S_ISREG(target->status.st_mode) ? TargetKind::kRegular : TargetKind::kStream;
  for (const std::string& input : options.inputs) {
    struct stat s;
    bool known = input == "-" ? fstat(0, &s) == 0 : stat(input.c_str(), &s) == 0;
    if (known && SameFile(s, target->status)) {
      Fail(error, path + " is the same file as the input " +
                      (input == "-" ? std::string("(standard input)") : input) +
                      "; nothing written");
      return TargetCheck::kRefused;
    }
  }
  // Root may write any file: the permission bits still say whether it is meant to be written.
  bool read_only =
      target->kind == TargetKind::kRegular &&
      (access(target->file.c_str(), W_OK) != 0 || (target->status.st_mode & 0222) == 0);
  if (read_only && !options.replace_read_only) {
    Fail(error, path + " is read-only; nothing written");
    return TargetCheck::kReadOnly;
  }
  return TargetCheck::kWritable;
}

bool SaveFileAtomically(const std::string& path, const std::vector<uint8_t>& image,
                        std::string* error, const SaveOptions& options) {
  Target target;
  if (CheckTarget(path, options, &target, error) != TargetCheck::kWritable) return false;
  if (target.kind == TargetKind::kStream) return WriteInPlace(target, image, error);
  return ReplaceWhole(target, image, error);
}

}  // namespace vorlent::btrieve
