// Cache files of key indexes: laid out, checked, written and evicted.
//
// Layout, little-endian: a header of kHeaderBytes (magic, format version, key count, the data
// file's identity, the hash of its control records, its record count), then for each key its
// definition's hash, its entry count and its entries' checksum, then each key's entries as
// the index holds them. The file is read whole at Open (the indexes live in the process's
// memory, as built ones do) and every entry is checked against the records before use.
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
#include <functional>
#include <optional>

#include "platform/btrieve/file_reading.h"
#include "platform/btrieve/run_together.h"
#include "platform/btrieve/server_socket.h"

namespace vorlent::btrieve {
namespace {

constexpr char kMagic[8] = {'V', 'L', 'T', 'I', 'N', 'D', 'E', 'X'};
constexpr uint32_t kFormatVersion = 1;
constexpr size_t kHeaderBytes = 72;
constexpr size_t kKeyBytes = 24;
constexpr char kPrefix[] = "idx-";

// A fast 64-bit checksum: it finds damage, not forgery (the folder is the user's alone).
uint64_t Checksum(const uint8_t* p, size_t n, uint64_t seed = 0) {
  constexpr uint64_t kMul = 0xff51afd7ed558ccdULL;
  uint64_t h = seed ^ (0x9E3779B97F4A7C15ULL * (n + 1));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 29;
  }
  uint64_t w = 0;
  if (n > i) std::memcpy(&w, p + i, n - i);  // an empty key's entries have no bytes at all
  h = (h ^ w) * kMul;
  h ^= h >> 32;
  h *= 0xc4ceb9fe1a85ec53ULL;
  return h ^ (h >> 29);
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

std::vector<uint8_t> Header(const FileIdentity& id, uint64_t control, const DataFile& data) {
  std::vector<uint8_t> h(kMagic, kMagic + 8);
  Put64(&h, kFormatVersion | (uint64_t{static_cast<uint32_t>(data.layout.keys.size())} << 32));
  for (uint64_t v :
       {id.device, id.inode, id.size, static_cast<uint64_t>(id.mtimeNs),
        static_cast<uint64_t>(id.ctimeNs), control, static_cast<uint64_t>(data.records.size())}) {
    Put64(&h, v);
  }
  return h;
}

bool WriteWhole(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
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

std::string IndexStore::PathFor(const FileIdentity& id) const {
  char name[64];
  std::snprintf(name, sizeof name, "%s%llx-%llx", kPrefix,
                static_cast<unsigned long long>(id.device),
                static_cast<unsigned long long>(id.inode));
  return folder_ + "/" + name;
}

uint64_t IndexStore::ControlHash(Bytes image, const FileLayout& layout) {
  return ControlHashOf(image, layout);
}

bool IndexStore::Load(const FileIdentity& id, uint64_t control, const DataFile& data,
                      std::vector<KeyIndex>* indexes) const {
  indexes->clear();
  if (!enabled()) return false;
  Descriptor fd(open(PathFor(id).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat st;
  // The user's own file, which no one else may read or change.
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 07177) != 0) {
    return false;
  }
  const size_t keys = data.layout.keys.size();
  const std::vector<uint8_t> header = Header(id, control, data);
  const uint64_t head_bytes = kHeaderBytes + kKeyBytes * keys;
  if (static_cast<uint64_t>(st.st_size) < head_bytes) return false;
  std::vector<uint8_t> file;
  if (!ReadAll(fd.get(), static_cast<uint64_t>(st.st_size), &file)) return false;
  if (!std::equal(header.begin(), header.end(), file.begin())) return false;
  // Where each key's entries lie, checked; then every key's index made and checked on a
  // thread of its own.
  uint64_t at = head_bytes;
  std::vector<std::pair<uint64_t, uint64_t>> spans;
  for (size_t k = 0; k < keys; ++k) {
    const uint8_t* entry = &file[kHeaderBytes + kKeyBytes * k];
    KeyOrder order(data.layout.keys[k], data.layout.collatingSequences);
    const uint64_t stride = order.width() + 4;
    const uint64_t count = Get64(entry + 8);
    if (Get64(entry) != KeyDefinitionHash(data.layout, static_cast<int>(k)) ||
        count > data.records.size() || at + count * stride > file.size() ||
        Checksum(file.data() + at, count * stride) != Get64(entry + 16)) {
      return false;
    }
    spans.emplace_back(at, count * stride);
    at += count * stride;
  }
  if (at != file.size()) return false;
  std::vector<std::optional<KeyIndex>> made(keys);
  std::vector<std::function<void()>> jobs;
  for (size_t k = 0; k < keys; ++k) {
    jobs.push_back([&, k] {
      auto begin = file.begin() + static_cast<ptrdiff_t>(spans[k].first);
      std::vector<uint8_t> entries(begin, begin + static_cast<ptrdiff_t>(spans[k].second));
      made[k] = KeyIndex::FromEntries(data, static_cast<int>(k), &entries);
    });
  }
  RunTogether(jobs);
  std::vector<KeyIndex> loaded;
  loaded.reserve(keys);
  for (std::optional<KeyIndex>& index : made) {
    if (!index) return false;
    loaded.push_back(std::move(*index));
  }
  // Used now: the last to be evicted.
  futimens(fd.get(), nullptr);
  *indexes = std::move(loaded);
  return true;
}

bool IndexStore::Save(const FileIdentity& id, uint64_t control, const DataFile& data,
                      const std::vector<KeyIndex>& indexes) const {
  if (!enabled() || indexes.size() != data.layout.keys.size()) return false;
  std::vector<uint8_t> file = Header(id, control, data);
  uint64_t total = kHeaderBytes + kKeyBytes * indexes.size();
  for (const KeyIndex& index : indexes) total += index.Entries().size();
  if (total > max_bytes_) return false;
  file.reserve(total);
  for (size_t k = 0; k < indexes.size(); ++k) {
    const std::vector<uint8_t>& e = indexes[k].Entries();
    Put64(&file, KeyDefinitionHash(data.layout, static_cast<int>(k)));
    Put64(&file, indexes[k].size());
    Put64(&file, Checksum(e.data(), e.size()));
  }
  for (const KeyIndex& index : indexes) {
    file.insert(file.end(), index.Entries().begin(), index.Entries().end());
  }
  if (!MakeFolder(folder_)) return false;
  static std::atomic<unsigned> serial{0};
  const std::string path = PathFor(id);
  const std::string temporary =
      path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool written = WriteWhole(fd, file);
  written = close(fd) == 0 && written;
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  Evict(path.substr(path.rfind('/') + 1));
  return true;
}

std::string IndexStore::StoredFor(const std::string& path) const {
  if (!enabled()) return "";
  Descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  const FileIdentity id = IdentityOf(st);
  std::vector<uint8_t> image;
  DataFile data;
  if (!ReadAll(fd.get(), id.size, &image) ||
      ReadDataFile(Bytes(image.data(), image.size()), &data) != 0) {
    return "";
  }
  std::vector<KeyIndex> indexes;
  const uint64_t control = ControlHash(Bytes(image.data(), image.size()), data.layout);
  return Load(id, control, data, &indexes) ? PathFor(id) : "";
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
