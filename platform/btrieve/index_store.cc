// Cache files of key indexes: laid out, checked, written and evicted.
//
// Layout, little-endian: a head (magic, format version, key count, the data file's identity,
// the hash of its control records, its record count; for each key its definition's hash and
// entry count; the note's length, the body's block count and each block's checksum), then the
// body, every part starting at a multiple of 8 bytes: the note, the record addresses, then
// each key's entries as the index holds them followed by its places and its samples. The body's
// checksums are kept per block of kBlockBytes so that several threads verify it at once.
#include "platform/btrieve/index_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>

#include "platform/btrieve/checksum.h"
#include "platform/btrieve/file_reading.h"
#include "platform/btrieve/run_together.h"
#include "platform/btrieve/server_socket.h"

namespace vorlent::btrieve {
namespace {

constexpr char kMagic[8] = {'V', 'L', 'T', 'I', 'N', 'D', 'E', 'X'};
// Raised whenever the reader refuses files it read before (4: old data pages that name
// another page, record counts that differ where they are certain), so that no file stored by
// an earlier reader is served without being read again.
constexpr uint32_t kFormatVersion = 4;
constexpr size_t kIdentityBytes = 64;  // magic, version and keys, identity, control hash
constexpr size_t kFixedHeadBytes = kIdentityBytes + 8 + 16;  // + records, note bytes, blocks
constexpr size_t kKeyBytes = 16;
constexpr uint64_t kBlockBytes = uint64_t{4} << 20;
constexpr char kPrefix[] = "idx-";
// A load marks the cache file used at most this often.
constexpr int64_t kTouchEveryNs = int64_t{60} * 1000000000;

uint64_t Pad8(uint64_t n) {
  return (n + 7) & ~uint64_t{7};
}

void Put64(std::vector<uint8_t>* out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint64_t Get64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The current control record copies: the first two pages, or two copies of U bytes.
uint64_t ControlHashOf(Bytes image, const FileLayout& layout) {
  uint64_t unit = layout.format == FileFormat::kV8 ? layout.copyBytes : layout.pageSize;
  uint64_t n = std::min<uint64_t>(image.size(), 2 * unit);
  return Checksum(image.data(), n, static_cast<uint64_t>(layout.format));
}

// Everything about a key that decides its order: segments, types, collating sequences, and
// whether duplicates follow their chains.
uint64_t KeyDefinitionHash(const FileLayout& layout, int k) {
  std::vector<uint8_t> d;
  const KeyDefinition& key = layout.keys[k];
  Put64(&d, key.duplicateOffset);
  for (const KeySegment& s : key.segments) {
    Put64(&d, s.offset | (uint64_t{s.length} << 16) | (uint64_t{s.flags} << 32) |
                  (uint64_t{static_cast<uint8_t>(s.type)} << 48) | (uint64_t{s.nullValue} << 56));
    if (s.acs >= 0 && static_cast<size_t>(s.acs) < layout.collatingSequences.size()) {
      const auto& table = layout.collatingSequences[s.acs].table;
      d.insert(d.end(), table.begin(), table.end());
    }
  }
  return Checksum(d.data(), d.size());
}

// What identifies the data file's state: the head's first kIdentityBytes.
std::vector<uint8_t> Identity(const FileIdentity& id, uint64_t control, size_t keys) {
  std::vector<uint8_t> h(kMagic, kMagic + 8);
  Put64(&h, kFormatVersion | (uint64_t{static_cast<uint32_t>(keys)} << 32));
  for (uint64_t v : {id.device, id.inode, id.size, static_cast<uint64_t>(id.mtimeNs),
                     static_cast<uint64_t>(id.ctimeNs), control}) {
    Put64(&h, v);
  }
  return h;
}

// Where the parts of a body lie, from the figures of the head.
struct BodyPlan {
  uint64_t note = 0, addresses = 0, end = 0;
  std::vector<uint64_t> entries, ranks, samples;  // per key
};

// `entry_bytes`, `place_bytes` and `sample_bytes`: each key's.
BodyPlan PlanBody(uint64_t body_start, uint64_t note_bytes, uint64_t records,
                  const std::vector<uint64_t>& entry_bytes,
                  const std::vector<uint64_t>& place_bytes,
                  const std::vector<uint64_t>& sample_bytes) {
  BodyPlan p;
  p.note = body_start;
  p.addresses = p.note + Pad8(note_bytes);
  uint64_t at = p.addresses + Pad8(records * 4);
  for (size_t k = 0; k < entry_bytes.size(); ++k) {
    p.entries.push_back(at);
    at += Pad8(entry_bytes[k]);
    p.ranks.push_back(at);
    at += Pad8(place_bytes[k]);
    p.samples.push_back(at);
    at += Pad8(sample_bytes[k]);
  }
  p.end = at;
  return p;
}

uint64_t BlockCount(uint64_t body_bytes) {
  return (body_bytes + kBlockBytes - 1) / kBlockBytes;
}

// The checksum of each block of `body`, the blocks shared out between a few threads.
std::vector<uint64_t> BlockChecksums(Bytes body) {
  const uint64_t blocks = BlockCount(body.size());
  std::vector<uint64_t> sums(blocks);
  const size_t threads = std::min<size_t>(UsefulThreads(8), blocks);
  std::vector<std::function<void()>> jobs;
  for (size_t t = 0; t < threads; ++t) {
    jobs.push_back([&, t] {
      for (uint64_t b = t; b < blocks; b += threads) {
        const uint64_t at = b * kBlockBytes;
        sums[b] = Checksum(body.data() + at, std::min(kBlockBytes, body.size() - at), b);
      }
    });
  }
  RunTogether(jobs);
  return sums;
}

bool WriteWhole(int fd, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes `bytes` then zeros up to the next multiple of 8.
bool WritePadded(int fd, const void* data, size_t size) {
  static constexpr uint8_t kZeros[8] = {};
  return WriteWhole(fd, data, size) && WriteWhole(fd, kZeros, Pad8(size) - size);
}

// A folder's parent that may not exist yet (~/.cache on a fresh account) is made private.
bool MakeFolder(const std::string& folder) {
  size_t slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    std::string parent = folder.substr(0, slash);
    if (mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  std::string error;
  return PreparePrivateDirectory(folder, false, 0, &error);
}

}  // namespace

std::string IndexStore::DefaultFolder() {
  const char* setting = std::getenv("VORLENT_INDEX_CACHE");
  if (setting != nullptr && std::strcmp(setting, "off") == 0) return "";
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // The base directory specification ignores a relative path.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/vorlent";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/vorlent";
  return "";
}

IndexStore::IndexStore(std::string folder, uint64_t max_bytes)
    : folder_(std::move(folder)), max_bytes_(max_bytes) {}

namespace {

// A cache file's name: the prefix, then the data file's device and inode.
struct CacheFileName {
  explicit CacheFileName(const FileIdentity& id) {
    std::snprintf(text, sizeof text, "%s%llx-%llx", kPrefix,
                  static_cast<unsigned long long>(id.device),
                  static_cast<unsigned long long>(id.inode));
  }
  char text[64];
};

}  // namespace

std::string IndexStore::PathFor(const FileIdentity& id) const {
  return folder_ + "/" + CacheFileName(id).text;
}

bool IndexStore::PathInto(const FileIdentity& id, char* out, size_t size) const {
  const int n = std::snprintf(out, size, "%s/%s", folder_.c_str(), CacheFileName(id).text);
  return n >= 0 && static_cast<size_t>(n) < size;
}

uint64_t IndexStore::ControlHash(Bytes image, const FileLayout& layout) {
  return ControlHashOf(image, layout);
}

bool IndexStore::Load(const FileIdentity& id, uint64_t control, DataFile* data,
                      std::vector<KeyIndex>* indexes, std::string* note,
                      std::shared_ptr<const MappedFile>* mapping, FileIdentity* stored_as) const {
  if (!enabled()) return false;
  // The folder is held to the rule it was made by: in one that others may write to (or that is
  // someone else's), a cache file could have been put or changed by them.
  std::string unsafe;
  if (!IsPrivateDirectory(folder_, false, 0, &unsafe)) return false;
  Descriptor fd(open(PathFor(id).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat st;
  // The user's own file, which no one else may read or change.
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 07177) != 0) {
    return false;
  }
  const size_t keys = data->layout.keys.size();
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  const uint64_t fixed_head = kFixedHeadBytes + kKeyBytes * keys;
  if (size < fixed_head) return false;
  std::shared_ptr<const MappedFile> map = MappedFile::Map(fd.get(), size);
  if (!map) return false;
  const Bytes file = map->bytes();
  const std::vector<uint8_t> identity = Identity(id, control, keys);
  if (!std::equal(identity.begin(), identity.end(), file.data())) return false;
  const uint8_t* figures = file.data() + kIdentityBytes;
  const uint64_t records = Get64(figures), note_bytes = Get64(figures + 8),
                 blocks = Get64(figures + 16);
  // Record numbers are 32-bit, and no note is longer than a page of text.
  if (records > UINT32_MAX || note_bytes > 65536) return false;
  std::vector<uint64_t> entry_bytes, place_bytes, sample_bytes;
  for (size_t k = 0; k < keys; ++k) {
    const uint8_t* entry = file.data() + kFixedHeadBytes + kKeyBytes * k;
    KeyOrder order(data->layout.keys[k], data->layout.collatingSequences);
    const uint64_t count = Get64(entry + 8);
    if (Get64(entry) != KeyDefinitionHash(data->layout, static_cast<int>(k)) || count > records) {
      return false;
    }
    entry_bytes.push_back(count * (order.width() + 4));
    place_bytes.push_back(KeyIndex::KeepsPlaces(data->layout.keys[k]) ? records * 4 : 0);
    sample_bytes.push_back(KeyIndex::SampleBytes(count, order.width()));
  }
  if (blocks > size / 8) return false;
  const uint64_t body_start = Pad8(fixed_head + 8 * blocks);
  const BodyPlan plan =
      PlanBody(body_start, note_bytes, records, entry_bytes, place_bytes, sample_bytes);
  if (plan.end != size || blocks != BlockCount(size - body_start)) return false;
  const std::vector<uint64_t> sums = BlockChecksums(file.Sub(body_start, size - body_start));
  for (uint64_t b = 0; b < blocks; ++b) {
    if (Get64(file.data() + fixed_head + 8 * b) != sums[b]) return false;
  }
  if (map->Damaged()) return false;
  // Every part lies inside the file and starts on a multiple of 8 of a page-aligned mapping.
  auto words = [&file](uint64_t at, uint64_t count) {
    return std::span<const uint32_t>(reinterpret_cast<const uint32_t*>(file.data() + at), count);
  };
  const std::span<const uint32_t> addresses = words(plan.addresses, records);
  // The indexes are checked against the record count the addresses give.
  const std::span<const uint32_t> before = data->addresses;
  data->addresses = addresses;
  std::vector<KeyIndex> made;
  made.reserve(keys);
  for (size_t k = 0; k < keys; ++k) {
    std::optional<KeyIndex> index =
        KeyIndex::Over(*data, static_cast<int>(k),
                       std::span<const uint8_t>(file.data() + plan.entries[k], entry_bytes[k]),
                       words(plan.ranks[k], place_bytes[k] / 4),
                       std::span<const uint8_t>(file.data() + plan.samples[k], sample_bytes[k]));
    if (!index) {
      data->addresses = before;
      return false;
    }
    made.push_back(std::move(*index));
  }
  // Used now: the last to be evicted. Not again within a while: a change of its times tells
  // another process that holds the file that it must look at it again (Unchanged).
  const int64_t used = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  if (static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec - used > kTouchEveryNs) {
    futimens(fd.get(), nullptr);
    if (fstat(fd.get(), &st) != 0) return false;
  }
  if (stored_as != nullptr) *stored_as = IdentityOf(st);
  data->ownAddresses = {};
  *indexes = std::move(made);
  note->assign(reinterpret_cast<const char*>(file.data() + plan.note), note_bytes);
  *mapping = std::move(map);
  return true;
}

bool IndexStore::Save(const FileIdentity& id, uint64_t control, const DataFile& data,
                      const std::vector<KeyIndex>& indexes, const std::string& note) const {
  const size_t keys = data.layout.keys.size();
  if (!enabled() || indexes.size() != keys || note.size() > 65536) return false;
  const uint64_t records = data.RecordCount();
  std::vector<uint64_t> entry_bytes, place_bytes, sample_bytes;
  for (const KeyIndex& index : indexes) {
    entry_bytes.push_back(index.Entries().size());
    place_bytes.push_back(index.Ranks().size_bytes());
    sample_bytes.push_back(index.Samples().size());
  }
  const uint64_t fixed_head = kFixedHeadBytes + kKeyBytes * keys;
  // The block count depends on the body's size, which does not depend on it.
  const BodyPlan sizes = PlanBody(0, note.size(), records, entry_bytes, place_bytes, sample_bytes);
  const uint64_t blocks = BlockCount(sizes.end);
  const uint64_t body_start = Pad8(fixed_head + 8 * blocks);
  if (body_start + sizes.end > max_bytes_) return false;

  std::vector<uint8_t> head = Identity(id, control, keys);
  Put64(&head, records);
  Put64(&head, note.size());
  Put64(&head, blocks);
  for (size_t k = 0; k < keys; ++k) {
    Put64(&head, KeyDefinitionHash(data.layout, static_cast<int>(k)));
    Put64(&head, indexes[k].size());
  }
  head.resize(body_start, 0);  // the block checksums, filled in once the body is written

  if (!MakeFolder(folder_)) return false;
  static std::atomic<unsigned> serial{0};
  const std::string path = PathFor(id);
  const std::string temporary =
      path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
  int fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool written = WriteWhole(fd, head.data(), head.size()) &&
                 WritePadded(fd, note.data(), note.size()) &&
                 WritePadded(fd, data.addresses.data(), data.addresses.size_bytes());
  for (size_t k = 0; written && k < keys; ++k) {
    written = WritePadded(fd, indexes[k].Entries().data(), indexes[k].Entries().size()) &&
              WritePadded(fd, indexes[k].Ranks().data(), indexes[k].Ranks().size_bytes()) &&
              WritePadded(fd, indexes[k].Samples().data(), indexes[k].Samples().size());
  }
  // The body's checksums, read back through a mapping of what was written.
  if (written) {
    std::shared_ptr<const MappedFile> map = MappedFile::Map(fd, body_start + sizes.end);
    written = map != nullptr;
    if (written) {
      std::vector<uint64_t> sums = BlockChecksums(map->bytes().Sub(body_start, sizes.end));
      std::vector<uint8_t> out;
      for (uint64_t sum : sums) Put64(&out, sum);
      written =
          !map->Damaged() && pwrite(fd, out.data(), out.size(), static_cast<off_t>(fixed_head)) ==
                                 static_cast<ssize_t>(out.size());
    }
  }
  written = close(fd) == 0 && written;
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  Evict(path.substr(path.rfind('/') + 1));
  return true;
}

bool IndexStore::Unchanged(const FileIdentity& id, const FileIdentity& stored_as) const {
  // Asked at every Open of a file served from its cache file, pop-ups included: the path is
  // put together on the stack, since nothing may be allocated while a pop-up runs.
  char path[4096];
  if (!PathInto(id, path, sizeof path)) return true;
  struct stat st;
  if (lstat(path, &st) != 0) return true;
  const FileIdentity now = IdentityOf(st);
  return now.device != stored_as.device || now.inode != stored_as.inode || now == stored_as;
}

std::string IndexStore::StoredFor(const std::string& path) const {
  if (!enabled()) return "";
  Descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  const FileIdentity id = IdentityOf(st);
  std::shared_ptr<const MappedFile> image = MappedFile::Map(fd.get(), id.size);
  DataFile data;
  if (!image || ReadDataFileLayout(image, &data) != 0) return "";
  std::vector<KeyIndex> indexes;
  std::string note;
  std::shared_ptr<const MappedFile> stored;
  const uint64_t control = ControlHash(data.image, data.layout);
  return Load(id, control, &data, &indexes, &note, &stored) ? PathFor(id) : "";
}

bool IndexStore::Contains(const std::string& folder) const {
  struct stat store;
  if (!enabled() || stat(folder_.c_str(), &store) != 0) return false;
  // Up from `folder` by "..", which is the real parent whatever links led there, to the root,
  // which is its own parent.
  Descriptor start(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int at = start.get();
  std::optional<Descriptor> up;
  struct stat here;
  if (at < 0 || fstat(at, &here) != 0) return false;
  for (;;) {
    if (here.st_dev == store.st_dev && here.st_ino == store.st_ino) return true;
    int parent = openat(at, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    up.emplace(parent);
    struct stat above;
    if (parent < 0 || fstat(parent, &above) != 0) return false;
    if (above.st_dev == here.st_dev && above.st_ino == here.st_ino) return false;
    here = above;
    at = parent;
  }
}

// Cache files (and temporary ones a stopped writer left) beyond the limit, oldest use first;
// `keep`, the file just written, stays.
void IndexStore::Evict(const std::string& keep) const {
  DIR* dir = opendir(folder_.c_str());
  if (dir == nullptr) return;
  struct File {
    int64_t used;
    std::string name;
    uint64_t bytes;
  };
  std::vector<File> files;
  struct stat kept;
  uint64_t total = fstatat(dirfd(dir), keep.c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0
                       ? static_cast<uint64_t>(kept.st_size)
                       : 0;
  while (const dirent* e = readdir(dir)) {
    if (std::strncmp(e->d_name, kPrefix, sizeof kPrefix - 1) != 0 || keep == e->d_name) continue;
    struct stat st;
    if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    files.push_back({static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     e->d_name, static_cast<uint64_t>(st.st_size)});
    total += static_cast<uint64_t>(st.st_size);
  }
  std::sort(files.begin(), files.end(),
            [](const File& a, const File& b) { return a.used < b.used; });
  for (size_t i = 0; i < files.size() && total > max_bytes_; ++i) {
    if (unlinkat(dirfd(dir), files[i].name.c_str(), 0) == 0) total -= files[i].bytes;
  }
  closedir(dir);
}

}  // namespace vorlent::btrieve
