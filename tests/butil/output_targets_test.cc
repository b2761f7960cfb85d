// What each writing command of vlt-butil does to every kind of thing its target path can name:
// one table of targets by command, each cell the expected outcome, checked against the whole
// test folder before and after (every name, its kind, permissions, owner, inode and bytes).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/btrieve/temp_dir.h"
#include "tests/butil/butil_program.h"

namespace vorlent::btrieve {
namespace {

enum Command {
  kCreate,
  kCreateForced,
  kLoad,
  kLoadForced,
  kSave,
  kSaveForced,
  kSaveSqlite,
  kSaveSqliteForced,
  kCommandCount
};
const char* const kCommandNames[kCommandCount] = {
    "create", "create --force", "load",          "load --force",
    "save",   "save --force",   "save --sqlite", "save --sqlite --force"};

struct Outcome {
  enum Kind { kReplaced, kInPlace, kRefused } kind;
  const char* says;  // kRefused: part of the message on standard error
};
constexpr Outcome W = {Outcome::kReplaced, ""};  // the named file replaced whole
constexpr Outcome P = {Outcome::kInPlace, ""};   // the node written in place, left as it is
constexpr Outcome R(const char* says) {
  return {Outcome::kRefused, says};
}

// One folder's state: for each name its kind and permissions, owner, inode and content (the
// bytes of a regular file, the text of a link).
struct Entry {
  mode_t mode;
  uid_t uid;
  gid_t gid;
  ino_t ino;
  std::string content;
};
using Snapshot = std::map<std::string, Entry>;

Snapshot Take(const TempDir& dir) {
  Snapshot s;
  for (const std::string& name : Listing(dir)) {
    std::string path = dir.File(name);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    Entry e{st.st_mode, st.st_uid, st.st_gid, st.st_ino, ""};
    if (S_ISREG(st.st_mode)) e.content = ReadAll(path);
    if (S_ISLNK(st.st_mode)) e.content = std::filesystem::read_symlink(path).string();
    s[name] = e;
  }
  return s;
}

// A snapshot as text, so that a difference shows as one; `new_file` is shown without its
// inode, which a replaced file does not keep.
std::string Describe(const Snapshot& s, const std::string& new_file = "") {
  std::string out;
  for (const auto& [name, e] : s) {
    uint64_t hash = 14695981039346656037ull;
    for (char c : e.content) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    char line[256];
    std::snprintf(line, sizeof line, "%s: mode %06o owner %u:%u inode %s, %zu bytes #%016llx\n",
                  name.c_str(), e.mode, e.uid, e.gid,
                  name == new_file ? "new" : std::to_string(e.ino).c_str(), e.content.size(),
                  static_cast<unsigned long long>(hash));
    out += line;
  }
  return out;
}

// The folder every case starts from: a source data file, a sequential file and a collating
// sequence table (the inputs of save, load and create).
struct Folder {
  TempDir dir;
  std::string src = dir.File("SRC.DAT"), seq = dir.File("IN.SEQ"), table = dir.File("TABLE.BIN");

  Folder() {
    std::string bytes(256, 0);
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(255 - i);
    WriteAll(table, bytes);
    WriteAll(seq, "8,BBBB0002\r\n8,AAAA0001\r\n");
    EXPECT_EQ(Butil(dir, {"create", src, "-r", "8", "-k", "0:4:string"}).status, 0);
    EXPECT_EQ(Butil(dir, {"load", src, "-"}, "8,ZZZZ0003\r\n8,YYYY0004\r\n8,XXXX0005\r\n").status,
              0);
  }

  std::string Input(Command c) const {
    return c <= kCreateForced ? table : c <= kLoadForced ? seq : src;
  }

  std::vector<std::string> Args(Command c, const std::string& target) const {
    std::vector<std::string> args;
    if (c <= kCreateForced) {
      args = {"create", target, "-r", "8", "-a", "T8=@" + table, "-k", "0:4:string:acs=T8"};
    } else if (c <= kLoadForced) {
      args = {"load", target, seq};
    } else {
      args = {"save", src, target};
    }
    if (c >= kSaveSqlite) args.push_back("--sqlite");
    if (c == kCreateForced || c == kLoadForced || c == kSaveForced || c == kSaveSqliteForced)
      args.push_back("--force");
    return args;
  }

  // A Btrieve file of the layout create makes, so that load adds to it.
  void MakeDataFile(const std::string& path) const {
    EXPECT_EQ(Butil(dir, Args(kCreate, path)).status, 0);
    chmod(path.c_str(), 0640);
  }
};

// What each command writes when nothing is in its way.
std::string Reference(Command c) {
  Folder f;
  std::string target = f.dir.File("REF");
  if (c == kLoad || c == kLoadForced) f.MakeDataFile(target);
  EXPECT_EQ(Butil(f.dir, f.Args(c, target)).status, 0);
  return ReadAll(target);
}

struct TargetCase {
  const char* name;
  // Makes the target in the folder for a command reading `input`; answers its path.
  std::function<std::string(const Folder&, const std::string& input)> make;
  Outcome outcomes[kCommandCount];
};

void CheckEveryCommand(const TargetCase& t) {
  mode_t umask_now = umask(0);
  umask(umask_now);
  for (int c = 0; c < kCommandCount; ++c) {
    Command command = static_cast<Command>(c);
    const Outcome& want = t.outcomes[c];
    SCOPED_TRACE(std::string(t.name) + " x " + kCommandNames[c]);
    Folder f;
    std::string target = t.make(f, f.Input(command));
    // The node written in place is what the target names; a FIFO needs its reader.
    struct stat named;
    bool exists = stat(target.c_str(), &named) == 0;
    int reader =
        exists && S_ISFIFO(named.st_mode) ? open(target.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    Snapshot before = Take(f.dir);

    Result r = Butil(f.dir, f.Args(command, target));
    Snapshot after = Take(f.dir);
    std::string received;
    if (reader >= 0) {
      char buffer[65536];
      ssize_t n;
      while ((n = read(reader, buffer, sizeof buffer)) > 0) received.append(buffer, n);
      close(reader);
    }

    switch (want.kind) {
      case Outcome::kRefused:
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(want.says), std::string::npos) << r.err;
        EXPECT_EQ(Describe(after), Describe(before));
        EXPECT_EQ(received, "");
        break;
      case Outcome::kInPlace:
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Describe(after), Describe(before));
        if (reader >= 0) {
          EXPECT_EQ(received, Reference(command));
        }
        break;
      case Outcome::kReplaced: {
        EXPECT_EQ(r.status, 0) << r.err;
        std::string file =
            std::filesystem::path(std::filesystem::weakly_canonical(target)).filename().string();
        Snapshot expected = before;
        Entry& e = expected[file];
        if (before.count(file) == 0) {
          e = {static_cast<mode_t>(S_IFREG | (0666 & ~umask_now)), geteuid(), getegid(), 0, ""};
        }
        e.content = Reference(command);
        EXPECT_EQ(Describe(after, file), Describe(expected, file));
        break;
      }
    }
  }
}

TEST(ButilTargets, EveryKindOfTargetByEveryWritingCommand) {
  const auto same = R("is the same file as the input");
  const auto exists = R("exists; nothing written (--force replaces it)");
  const auto read_only = R("is read-only; nothing written (--force replaces it)");
  const auto btrieve = R("is a Btrieve data file; nothing written (--force replaces it)");
  const auto not_regular = R("is not a regular file");
  const auto directory = R("is a directory");
  const auto not_btrieve = R("status 30");
  const TargetCase cases[] = {
      {"missing",
       [](const Folder& f, const std::string&) { return f.dir.File("T"); },
       {W, W, R("cannot read"), R("cannot read"), W, W, W, W}},
      {"regular file",
       [](const Folder& f, const std::string&) {
         std::string t = f.dir.File("T");
         WriteAll(t, "some text\n");
         chmod(t.c_str(), 0640);
         // Owned by someone else: as root the replacement takes over owner and group too.
         if (geteuid() == 0 && chown(t.c_str(), 4242, 4343) != 0) ADD_FAILURE() << "chown";
         return t;
       },
       {exists, W, not_btrieve, not_btrieve, W, W, exists, W}},
      {"read-only file",
       [](const Folder& f, const std::string&) {
         std::string t = f.dir.File("T");
         WriteAll(t, "keep me\n");
         chmod(t.c_str(), 0444);
         return t;
       },
       {exists, W, read_only, not_btrieve, read_only, W, exists, W}},
      {"Btrieve file",
       [](const Folder& f, const std::string&) {
         f.MakeDataFile(f.dir.File("T"));
         return f.dir.File("T");
       },
       {exists, W, W, W, btrieve, W, btrieve, W}},
      {"symbolic link to a Btrieve file",
       [](const Folder& f, const std::string&) {
         f.MakeDataFile(f.dir.File("LINKED.DAT"));
         EXPECT_EQ(symlink("LINKED.DAT", f.dir.File("T").c_str()), 0);
         return f.dir.File("T");
       },
       {exists, W, W, W, btrieve, W, btrieve, W}},
      {"hard link to the input",
       [](const Folder& f, const std::string& input) {
         EXPECT_EQ(link(input.c_str(), f.dir.File("T").c_str()), 0);
         return f.dir.File("T");
       },
       {same, same, same, same, same, same, same, same}},
      {"the input itself",
       [](const Folder& f, const std::string& input) {
         // Named another way than the command names its input.
         return f.dir.path() + "/./" + std::filesystem::path(input).filename().string();
       },
       {same, same, same, same, same, same, same, same}},
      {"FIFO",
       [](const Folder& f, const std::string&) {
         EXPECT_EQ(mkfifo(f.dir.File("T").c_str(), 0644), 0);
         return f.dir.File("T");
       },
       {exists, P, not_regular, not_regular, P, P, P, P}},
      {"directory",
       [](const Folder& f, const std::string&) {
         EXPECT_EQ(mkdir(f.dir.File("T").c_str(), 0755), 0);
         return f.dir.File("T");
       },
       {directory, directory, directory, directory, directory, directory, directory, directory}},
  };
  for (const TargetCase& t : cases) CheckEveryCommand(t);
}

// A private null device made in the test folder: written in place, it stays a device.
TEST(ButilTargets, CharacterDevice) {
  {
    TempDir probe;
    std::string node = probe.File("null");
    if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
      GTEST_SKIP() << "cannot make a device node with mknod (" << std::strerror(errno)
                   << "): this test needs root";
    }
    int fd = open(node.c_str(), O_WRONLY);
    if (fd < 0) {
      GTEST_SKIP() << "the test folder's file system does not open device nodes ("
                   << std::strerror(errno) << ")";
    }
    close(fd);
  }
  const auto not_regular = R("is not a regular file");
  CheckEveryCommand({"character device",
                     [](const Folder& f, const std::string&) {
                       EXPECT_EQ(mknod(f.dir.File("T").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
                       return f.dir.File("T");
                     },
                     {R("exists; nothing written"), P, not_regular, not_regular, P, P, P, P}});
}

}  // namespace
}  // namespace vorlent::btrieve
