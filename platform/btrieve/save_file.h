// Writing a whole file so that nothing is lost on the way: what a path names decides how.
//
// - Nothing there, or a regular file: the bytes go to a new file in its folder, which is
//   synced, then linked in under the name (renamed over an existing file) and followed by a
//   sync of the folder, so that a crash leaves either the old file or the new one. The new
//   file has no name until then where the file system allows, so a process killed outright
//   leaves nothing; elsewhere it has a temporary name beside the target, and a later save of
//   the same target removes what such a kill left (stale_temporaries.h). A name that appears
//   while a new file is written is not replaced (but on file systems that can rename only
//   over a name). A replaced file keeps its permission bits, and its
//   owner and group as far as this process may give them. Other hard links to it keep the old
//   content: writing in place instead would give up the all-or-nothing replacement.
// - A symbolic link: the file it names is the target (treated as above); the link stays. A
//   link to nothing is refused, as cp refuses it: where it points may be a mistake.
// - A character device or a FIFO: written in place, as any Unix tool writes to /dev/null or a
//   pipe; the node stays what it is.
// - A directory, a socket or a block device: refused. A block device holds a file system, and
//   a tool that never destroys data does not write over one.
// - The same file as one of the inputs (by device and inode, whatever the name): refused.
// - A regular file this user may not write (or no one may): refused unless allowed.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vorlent::btrieve {

struct SaveOptions {
  // Replace a read-only regular file too (as rm -f and mv -f do).
  bool replace_read_only = false;
  // The files the output is made from; "-" is standard input. The output may be none of them.
  std::vector<std::string> inputs;
};

enum class TargetKind {
  kMissing,  // nothing there: a new file is made
  kRegular,  // a regular file, replaced whole
  kStream,   // a character device or FIFO, written in place
};

// What a target path names, once symbolic links are followed.
struct Target {
  TargetKind kind = TargetKind::kMissing;
  std::string file;  // the name written (renamed over): a link's path resolved
  struct stat status = {};
};

enum class TargetCheck {
  kWritable,
  kReadOnly,  // a read-only regular file, and replace_read_only is not set
  kRefused,   // never written: see `error`
};

// Looks at what `path` names now and whether it may be written under `options`. Writes
// nothing. `error` says why for kReadOnly and kRefused.
TargetCheck CheckTarget(const std::string& path, const SaveOptions& options, Target* target,
                        std::string* error);

// Writes `image` to `path` as described at the top. False, with `error` saying why, when the
// target is refused or writing fails; the target is then as it was.
bool SaveFileAtomically(const std::string& path, std::span<const uint8_t> image, std::string* error,
                        const SaveOptions& options = {});
bool SaveFileAtomically(const std::string& path, const std::vector<uint8_t>& image,
                        std::string* error, const SaveOptions& options = {});

}  // namespace vorlent::btrieve
