// The target checks and the two ways of writing: through a new file linked in under the
// target's name, or in place for devices and FIFOs.
#include "platform/btrieve/save_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "platform/btrieve/stale_temporaries.h"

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

bool WriteAll(int fd, std::span<const uint8_t> image) {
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
bool WriteInPlace(const Target& target, std::span<const uint8_t> image, std::string* error) {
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

// The new content's file: unnamed in the target's folder where the file system allows
// (O_TMPFILE), so that nothing is left when the process is killed outright; else under a
// temporary name beside the target (see stale_temporaries.h), locked while it has that name.
struct NewFile {
  int fd = -1;
  std::string name;  // "" while unnamed
};

bool Unsupported(int code) {
  return code == EOPNOTSUPP || code == EISDIR || code == EINVAL;
}

bool OpenNewFile(const Target& target, NewFile* out, std::string* error) {
  out->fd = open(FolderOf(target.file).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (out->fd < 0 && !Unsupported(errno)) {
    return Fail(error, SystemError("cannot create a file beside " + target.file, errno));
  }
  if (out->fd < 0) {
    out->name = target.file + ".XXXXXX";
    out->fd = mkostemp(out->name.data(), O_CLOEXEC);
    if (out->fd < 0) {
      return Fail(error, SystemError("cannot create a file beside " + target.file, errno));
    }
  }
  flock(out->fd, LOCK_EX);
  return true;
}

// Gives the unnamed file `name`, which must not exist yet: by its /proc/self/fd link, or by
// the descriptor itself where /proc is not mounted (which takes a privileged process).
bool LinkUnnamed(int fd, const std::string& name) {
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != ENOENT) return false;
  return linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

bool Appeared(const Target& target, std::string* error) {
  return Fail(error, target.file + " appeared while it was being written; nothing written");
}

// Puts the written and synced file under the target's name: a new name never over a file that
// appeared meanwhile (the unnamed file is linked straight in; a named one is renamed without
// replacing, where the file system can, else as it can); an existing file is replaced by a
// rename, from a temporary name the unnamed file is linked to first.
bool LinkIn(const Target& target, NewFile* file, std::string* error) {
  if (target.kind == TargetKind::kMissing && file->name.empty()) {
    if (LinkUnnamed(file->fd, target.file)) return true;
    if (errno == EEXIST) return Appeared(target, error);
    return Fail(error, SystemError("cannot write " + target.file, errno));
  }
  if (target.kind == TargetKind::kMissing) {
    if (renameat2(AT_FDCWD, file->name.c_str(), AT_FDCWD, target.file.c_str(), RENAME_NOREPLACE) ==
        0) {
      file->name.clear();
      return true;
    }
    if (errno == EEXIST) return Appeared(target, error);
    if (errno != EINVAL && errno != ENOSYS) {
      return Fail(error, SystemError("cannot write " + target.file, errno));
    }
  }
  for (int attempt = 0; file->name.empty(); ++attempt) {
    std::string name = TemporaryNameFor(target.file);
    if (LinkUnnamed(file->fd, name)) {
      file->name = name;
    } else if (errno != EEXIST || attempt == 100) {
      return Fail(error, SystemError("cannot write " + target.file, errno));
    }
  }
  if (rename(file->name.c_str(), target.file.c_str()) != 0) {
    return Fail(error, SystemError("cannot write " + target.file, errno));
  }
  file->name.clear();
  return true;
}

// The new file: written, synced, linked in under the target's name, then the folder synced so
// that the name itself survives a crash. Temporary files an earlier save of the same target
// left behind, killed outright, go first.
bool ReplaceWhole(const Target& target, std::span<const uint8_t> image, std::string* error) {
  EndSignalsDeferred deferred;
  RemoveStaleTemporaries(target.file);
  NewFile file;
  if (!OpenNewFile(target, &file, error)) return false;
  TakeOverAttributes(file.fd, target);
  bool ok = WriteAll(file.fd, image) && fsync(file.fd) == 0;
  if (!ok) Fail(error, SystemError("cannot write " + target.file, errno));
  ok = ok && LinkIn(target, &file, error);
  if (!file.name.empty()) unlink(file.name.c_str());
  // The lock goes with the descriptor, after the temporary name is gone. The content was
  // synced before it was linked in: a close has nothing left to report.
  close(file.fd);
  if (!ok) return false;
  int folder = open(FolderOf(target.file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Some file systems cannot sync a directory (EINVAL); the rename is then as safe as they make
  // it. Any other failure means the new name may not survive a crash, and is reported.
  if (folder >= 0 && fsync(folder) != 0 && errno != EINVAL) {
    int saved = errno;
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

bool SaveFileAtomically(const std::string& path, std::span<const uint8_t> image, std::string* error,
                        const SaveOptions& options) {
  Target target;
  if (CheckTarget(path, options, &target, error) != TargetCheck::kWritable) return false;
  if (target.kind == TargetKind::kStream) return WriteInPlace(target, image, error);
  return ReplaceWhole(target, image, error);
}

bool SaveFileAtomically(const std::string& path, const std::vector<uint8_t>& image,
                        std::string* error, const SaveOptions& options) {
  return SaveFileAtomically(path, std::span<const uint8_t>(image), error, options);
}

}  // namespace vorlent::btrieve
