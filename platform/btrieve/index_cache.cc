// Reading a data file from disk and keeping its indexes while it stays unchanged.
#include "platform/btrieve/index_cache.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <functional>
#include <mutex>
#include <new>
#include <optional>

#include "platform/btrieve/checksum.h"
#include "platform/btrieve/file_reading.h"
#include "platform/btrieve/run_together.h"
#include "platform/btrieve/status.h"

namespace vorlent::btrieve {
namespace {

constexpr uint64_t kMaxFileBytes = ((uint64_t{1} << 24) + 1) * 4096;
// File times advance in ticks of the kernel's coarse clock, a few milliseconds: a change in
// the same tick as the one before keeps the time. A copy read less than this after the file's
// time may miss such a change, so it is not trusted on its identity alone.
constexpr int64_t kRacyNs = 100 * 1000 * 1000;

int64_t NowNs() {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

size_t Hash(const MappedFile& image) {
  return Checksum(image.bytes().data(), image.bytes().size());
}

int16_t OpenStatus(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return status::kFileNotFound;
    case ENAMETOOLONG:
    case ELOOP:
      return status::kInvalidFileName;
    case EACCES:
    case EPERM:
      return status::kAccessDenied;
    default:
      return status::kIoError;
  }
}

// Below this many records a file's keys are built one after another: threads would cost
// more than they save.
constexpr size_t kParallelKeysRecords = 50000;

// Every key's index, each on its own thread when the file is large.
void BuildIndexes(OpenedFile* file) {
  const size_t keys = file->data.layout.keys.size();
  file->indexes.reserve(keys);
  if (keys < 2 || file->data.RecordCount() < kParallelKeysRecords) {
    for (size_t k = 0; k < keys; ++k) file->indexes.emplace_back(file->data, static_cast<int>(k));
    return;
  }
  std::vector<std::optional<KeyIndex>> built(keys);
  std::vector<std::function<void()>> jobs;
  for (size_t k = 0; k < keys; ++k) {
    jobs.push_back([file, &built, k] { built[k].emplace(file->data, static_cast<int>(k)); });
  }
  RunTogether(jobs);
  for (std::optional<KeyIndex>& index : built) file->indexes.push_back(std::move(*index));
}

// The value-count notes of every key, after what the reader noticed.
std::string NoteWithValueCounts(const OpenedFile& file) {
  std::string note = file.data.note;
  for (size_t k = 0; k < file.indexes.size(); ++k) {
    // Reported rather than passed over: the file's own figures are trusted.
    std::string values = ValueCountNote(file.data, static_cast<int>(k), file.indexes[k]);
    if (!values.empty()) note += (note.empty() ? "" : "; ") + values;
  }
  return note;
}

// The file over its stored records and indexes, or null when the store has none that fit.
// *stored_as is the cache file's identity.
std::shared_ptr<OpenedFile> LoadStored(const IndexStore& store, const FileIdentity& id,
                                       std::shared_ptr<const MappedFile> image, std::string* note,
                                       FileIdentity* stored_as) {
  auto file = std::make_shared<OpenedFile>();
  file->identity = id;
  if (ReadDataFileLayout(std::move(image), &file->data) != status::kSuccess) return nullptr;
  const uint64_t control = IndexStore::ControlHash(file->data.image, file->data.layout);
  if (!store.Load(id, control, &file->data, &file->indexes, note, &file->stored, stored_as)) {
    return nullptr;
  }
  return file;
}

}  // namespace

size_t OpenedFile::MemoryBytes() const {
  size_t n = sizeof(OpenedFile) + data.ownAddresses.capacity() * sizeof(uint32_t) +
             data.keyParts.capacity() + data.pages.MemoryBytes();
  for (const KeyIndex& k : indexes) n += k.MemoryBytes();
  return n;
}

size_t OpenedFile::MappedBytes() const {
  return (data.mapping ? data.mapping->bytes().size() : 0) + (stored ? stored->bytes().size() : 0);
}

namespace {

// A build's large buffers (keys, sort items, entries: megabytes each for a large file) are
// given to the system on their own mappings and so go back to it when freed. The allocator
// would otherwise raise that bound after the first such free and serve the next ones from the
// build threads' arenas, which keep the memory: a resident program would hold tens of MiB for
// the rest of the session after one build, though the indexes now lie in a cache file.
void GiveBackLargeBuffers() {
  static std::once_flag once;
  std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 256 * 1024); });
}

}  // namespace

IndexCache::IndexCache(size_t max_files, size_t max_bytes, IndexStore store)
    : max_files_(max_files), store_(std::move(store)), max_bytes_(max_bytes) {
  GiveBackLargeBuffers();
}

IndexCache& IndexCache::Process() {
  // Lives as long as the process.
  static IndexCache* cache = new IndexCache(kDefaultCachedFiles, kDefaultCacheBytes,
                                            IndexStore(IndexStore::DefaultFolder()));
  return *cache;
}

int16_t OpenForReading(const char* path, int* fd) {
  if (path[0] == 0) return status::kInvalidFileName;
  // Non-blocking, so that a named pipe cannot stall the open.
  *fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  return *fd < 0 ? OpenStatus(errno) : status::kSuccess;
}

int16_t IndexCache::Open(const char* path, std::shared_ptr<const OpenedFile>* file,
                         std::string* note) {
  note->clear();
  int opened = -1;
  int16_t s = OpenForReading(path, &opened);
  if (s != status::kSuccess) return s;
  Descriptor fd(opened);
  return Open(fd.get(), file, note);
}

int16_t IndexCache::Open(int fd, std::shared_ptr<const OpenedFile>* file, std::string* note) {
  note->clear();
  // Only a descriptor open for reading proves the right to read: one opened with O_PATH (or
  // write-only) can be had without it, and would still find a cached copy by its identity.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_PATH) != 0 || (flags & O_ACCMODE) == O_WRONLY) {
    *note = "the file is not open for reading";
    return status::kAccessDenied;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) return status::kIoError;
  if (!S_ISREG(st.st_mode)) {
    *note = "not a regular file";
    return status::kNotABtrieveFile;
  }
  const FileIdentity id = IdentityOf(st);
  std::shared_ptr<const OpenedFile> suspect;  // cached, but read too close to a change
  size_t suspect_hash = 0;
  std::shared_ptr<const OpenedFile> over_store;  // cached over a cache file, to be looked at
  FileIdentity stored_as;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->file->identity == id) {
        // Found cut under a mapping: nothing it holds is trusted; read the file again.
        if (it->file->Damaged()) {
          DropLocked(it);
          break;
        }
        entries_.splice(entries_.begin(), entries_, it);
        if (it->racy) {
          suspect = it->file;
          suspect_hash = it->hash;
          break;
        }
        *file = it->file;
        *note = it->note;
        if (!it->file->stored) return status::kSuccess;
        over_store = it->file;
        stored_as = it->storedAs;
        break;
      }
    }
  }
  if (over_store) {
    // A look at the cache file's identity, outside the lock: one written to since its mapping
    // was made is loaded again (or the indexes built again, when it no longer holds them).
    if (store_.Unchanged(id, stored_as)) return status::kSuccess;
    file->reset();
    note->clear();
    std::lock_guard<std::mutex> lock(mutex_);
    EraseLocked(over_store.get());
  }

  // Page numbers have 24 bits and pages at most 4096 bytes (plus the gap before the 31st
  // table pair): anything larger is no Btrieve file.
  if (id.size > kMaxFileBytes) {
    *note = "larger than any Btrieve file";
    return status::kNotABtrieveFile;
  }
  // From then on no change can share the times.
  const int64_t settled = std::max(id.mtimeNs, id.ctimeNs) + kRacyNs;
  bool racy = NowNs() < settled;
  size_t hash = 0;
  bool loaded = false;
  std::shared_ptr<OpenedFile> built;
  try {
    // Only the bytes the control record's figures reach are mapped, read and hashed.
    uint8_t head[kStatedFigureBytes];
    const bool has_head = pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head);
    std::shared_ptr<const MappedFile> image = MappedFile::Map(
        fd, has_head ? StatedFileBytes(Bytes(head, sizeof head), id.size) : id.size);
    if (!image) {
      *note = "the file could not be read";
      return status::kIoError;
    }
    if (racy || suspect) hash = Hash(*image);
    if (suspect && hash == suspect_hash && !image->Damaged()) {
      std::lock_guard<std::mutex> lock(mutex_);
      for (Entry& e : entries_) {
        if (e.file == suspect) {
          if (!racy) e.racy = false;  // read again after the tick: the copy is sound
          *note = e.note;
        }
      }
      *file = suspect;
      return status::kSuccess;
    }
    // A copy read close to a change may not be the file its identity names: it is neither
    // taken from nor written to the store.
    if (!racy && store_.enabled()) built = LoadStored(store_, id, image, note, &stored_as);
    loaded = built != nullptr;
    if (!loaded) {
      built = std::make_shared<OpenedFile>();
      built->identity = id;
      int16_t s = ReadDataFile(image, &built->data);
      *note = built->data.note;
      if (s != status::kSuccess) return s;
      BuildIndexes(built.get());
      built->data.chainPlace = {};  // only the index build needs it
      built->data.keyParts = {};
      *note = NoteWithValueCounts(*built);
      if (built->data.Damaged()) {
        *note = "the file shrank while it was read";
        return status::kIoError;
      }
      // A long build may end after the tick: one more look settles the copy now.
      if (racy && NowNs() >= settled && Hash(*image) == hash) racy = false;
      if (!racy && store_.Save(id, IndexStore::ControlHash(built->data.image, built->data.layout),
                               built->data, built->indexes, *note)) {
        // Served from the cache file from now on: its pages are shared, the build's memory
        // goes back to the system.
        std::string stored_note;
        if (std::shared_ptr<OpenedFile> stored =
                LoadStored(store_, id, image, &stored_note, &stored_as)) {
          built = std::move(stored);
          malloc_trim(0);  // what small buffers of the build left in the arenas
        }
      }
    }
  } catch (const std::bad_alloc&) {
    // A file too big for the memory left must not take the whole program down.
    *note = "not enough memory to read the file";
    return status::kIoError;
  }

  std::lock_guard<std::mutex> lock(mutex_);
  ++(loaded ? loads_ : builds_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    // another thread built it meanwhile
    if (it->file->identity == id && !it->racy && !it->file->Damaged()) {
      entries_.splice(entries_.begin(), entries_, it);
      *file = it->file;
      return status::kSuccess;
    }
  }
  // An older copy of the same file can never be opened again; it would only take room.
  for (auto it = entries_.begin(); it != entries_.end();) {
    const FileIdentity& old = it->file->identity;
    if (old.device == id.device && old.inode == id.inode) {
      it = DropLocked(it);
    } else {
      ++it;
    }
  }
  entries_.push_front({built, *note, racy, hash, stored_as});
  bytes_ += built->MemoryBytes();
  mapped_ += built->MappedBytes();
  *file = built;
  EvictLocked();
  return status::kSuccess;
}

std::list<IndexCache::Entry>::iterator IndexCache::DropLocked(std::list<Entry>::iterator it) {
  bytes_ -= it->file->MemoryBytes();
  mapped_ -= it->file->MappedBytes();
  return entries_.erase(it);
}

void IndexCache::EraseLocked(const OpenedFile* file) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->file.get() == file) {
      DropLocked(it);
      return;
    }
  }
}

void IndexCache::Forget(const OpenedFile* file) {
  std::lock_guard<std::mutex> lock(mutex_);
  EraseLocked(file);
}

void IndexCache::EvictLocked() {
  while (entries_.size() > 1 && entries_.size() > max_files_) DropLocked(std::prev(entries_.end()));
  // Over the bound in bytes, the files that nobody holds go, least recently used first, down
  // to none. A file still held stays mapped whether cached or not: dropping it would free
  // nothing, and the next Open of it would map and index it a second time.
  for (auto it = entries_.end(); it != entries_.begin() && bytes_ + mapped_ > max_bytes_;) {
    --it;
    if (it->file.use_count() == 1) it = DropLocked(it);
  }
}

void IndexCache::Trim() {
  std::lock_guard<std::mutex> lock(mutex_);
  EvictLocked();
}

size_t IndexCache::CachedFiles() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

size_t IndexCache::IndexBuilds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return builds_;
}

size_t IndexCache::IndexLoads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loads_;
}

size_t IndexCache::CachedBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

size_t IndexCache::CachedMappedBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mapped_;
}

void IndexCache::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
  bytes_ = 0;
  mapped_ = 0;
}

}  // namespace vorlent::btrieve
