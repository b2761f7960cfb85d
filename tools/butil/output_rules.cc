// The per-command guards on top of the checks of SaveFileAtomically.
#include "tools/butil/output_rules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/btrieve/index_store.h"
#include "platform/btrieve/save_file.h"

namespace vorlent::butil {
namespace {

// Decides whether a command may write its output, and writes it. CheckOutput has CheckTarget
// resolve the path first, then tests the resolved file against the cache folder and the command's
// rules. WriteOutput repeats that check just before saving, with the same options. Standard output
// has no path, so it is compared with the inputs by file identity instead.
constexpr char kForceHint[] = " (--force replaces it)";

// The index cache's files are the record manager's own: written by anything else they are
// only damage, and --force does not change that. The folder a path would be written in is
// compared with the cache folder by what it is, not by how it is named.
bool InIndexCache(const std::string& path, const std::string& file, std::string* error) {
  // The folder of "a.dat" is ".", of "/a.dat" is "/", and of "/x/a.dat" is "/x".
  size_t slash = file.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  btrieve::IndexStore store(btrieve::IndexStore::DefaultFolder());
  if (!store.Contains(folder)) return false;
  *error = path + " is in the index cache folder " + store.folder() + "; nothing written";
  return true;
}

btrieve::SaveOptions SaveOptionsOf(const OutputRules& rules) {
  btrieve::SaveOptions options;
  options.replace_read_only = rules.force;
  options.inputs = rules.inputs;
  return options;
}

}  // namespace

bool LooksLikeBtrieveFile(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  uint8_t head[16] = {};
  ssize_t n = read(fd, head, sizeof head);
  close(fd);
  // The cast keeps the comparison signed; otherwise a failed read's -1 would pass as a huge
  // length.
  if (n < static_cast<ssize_t>(sizeof head)) return false;
  static const uint8_t kNew[4] = {'F', 'C', 0, 0};
  static const uint8_t kOld[4] = {0, 0, 0, 0};
  if (std::memcmp(head, kNew, 4) == 0) return true;
  // The low byte comes first: 0x00, 0x10 gives 4096.
  uint16_t page_size = static_cast<uint16_t>(head[8] | head[9] << 8);
  // Four zero bytes alone prove little, so the version byte and page size must fit too: 1024
  // passes, 1000 does not.
  return std::memcmp(head, kOld, 4) == 0 && head[7] >= 3 && head[7] <= 5 && page_size >= 512 &&
         page_size % 512 == 0;
}

bool CheckOutput(const std::string& path, const OutputRules& rules, std::string* error) {
  btrieve::Target target;
  btrieve::TargetCheck check = btrieve::CheckTarget(path, SaveOptionsOf(rules), &target, error);
  if (check == btrieve::TargetCheck::kRefused || InIndexCache(path, target.file, error))
    return false;
  bool exists = target.kind != btrieve::TargetKind::kMissing;
  // Force does not lift this rule, and a missing target passes it.
  if (rules.regular_only && target.kind == btrieve::TargetKind::kStream) {
    *error = path + " is not a regular file; nothing written";
    return false;
  }
  if (rules.must_be_new && exists && !rules.force) {
    *error = path + " exists; nothing written" + kForceHint;
    return false;
  }
  // The file is opened only once the cheaper tests hold. Coming before keep_regular, this gives
  // the more specific message when both rules are set.
  if (rules.keep_btrieve && target.kind == btrieve::TargetKind::kRegular && !rules.force &&
      LooksLikeBtrieveFile(target.file)) {
    *error = path + " is a Btrieve data file; nothing written" + kForceHint;
    return false;
  }
  if (rules.keep_regular && target.kind == btrieve::TargetKind::kRegular && !rules.force) {
    *error = path + " exists; nothing written" + kForceHint;
    return false;
  }
  // The hint is appended to the text already in error, which the tests above change only when they
  // refuse.
  if (check == btrieve::TargetCheck::kReadOnly) {
    *error += kForceHint;
    return false;
  }
  return true;
}

bool CheckStandardOutput(const OutputRules& rules, std::string* error) {
  struct stat out;
  if (fstat(1, &out) != 0 || !S_ISREG(out.st_mode)) return true;
  for (const std::string& input : rules.inputs) {
    struct stat in;
    // Device and inode together identify a file, so links and other spellings of its name match.
    // An input that stat cannot find is passed over.
    if (input != "-" && stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev &&
        in.st_ino == out.st_ino) {
      *error = "standard output is the input " + input + "; nothing written";
      return false;
    }
  }
  return true;
}

bool WriteOutput(const std::string& path, std::span<const uint8_t> image, const OutputRules& rules,
                 std::string* error) {
  return CheckOutput(path, rules, error) &&
         btrieve::SaveFileAtomically(path, image, error, SaveOptionsOf(rules));
}

}  // namespace vorlent::butil
