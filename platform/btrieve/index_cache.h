// Open data files with their indexes, kept while the file on disk is unchanged (same device,
// inode, size, modification and change time: a file rewritten in place with its modification
// time put back still has a new change time), so that opening a file again costs a stat, not a
// read. A copy read within a clock tick of the file's last change could miss a further change that
// kept size and time; such a copy is checked against a hash of the file's bytes until it is
// confirmed by a read made after that tick.
// A copy whose mappings were found cut, or whose cache file was written to, is dropped and
// the file read or loaded again.
// The cache is bounded by file count and by bytes, its memory and its mappings together; the
// least recently used file goes first. A file still open through some position block stays
// alive until it is closed; one that nobody holds leaves as soon as the cache is over its bound
// in bytes (Trim, after a Close), so a large file is not kept mapped for nothing.
//
// Thread safety: every member may be called from several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/btrieve/data_file.h"
#include "platform/btrieve/file_identity.h"
#include "platform/btrieve/index_store.h"
#include "platform/btrieve/key_index.h"

namespace vorlent::btrieve {

// A file as the operations use it, immutable once built: a small object over two mappings,
// the data file's and, when its indexes came from the store, the cache file's, which holds
// the record addresses and the indexes.
struct OpenedFile {
  FileIdentity identity;
  DataFile data;
  std::vector<KeyIndex> indexes;
  std::shared_ptr<const MappedFile> stored;
  // True once a mapping was found cut under it: what it holds can no longer be trusted, and
  // the file is read or loaded again at the next Open.
  bool Damaged() const { return data.Damaged() || (stored && stored->Damaged()); }
  // What the process holds for the file in its own memory (the mappings' pages are the page
  // cache's).
  size_t MemoryBytes() const;
  // The bytes of its two mappings: address space and, once read, page cache that the process
  // keeps in use.
  size_t MappedBytes() const;
};

// Opens `path` for reading as an Open does (read-only; a named pipe cannot stall it): status 0
// and the descriptor in *fd, or what the Open answers: 12 for a missing file, 11 for a path that
// cannot be one, 46 when reading is not permitted, 2 otherwise.
int16_t OpenForReading(const char* path, int* fd);

// The bounds of a cache made without others: files, and bytes of memory and mappings.
inline constexpr size_t kDefaultCachedFiles = 32;
inline constexpr size_t kDefaultCacheBytes = size_t{2} << 30;

class IndexCache {
 public:
  // `store` keeps built indexes on disk across processes; the default stores nothing.
  explicit IndexCache(size_t max_files = kDefaultCachedFiles, size_t max_bytes = kDefaultCacheBytes,
                      IndexStore store = IndexStore(""));
  IndexCache(const IndexCache&) = delete;
  IndexCache& operator=(const IndexCache&) = delete;

  // The cache every RecordManager uses unless given another; it keeps indexes on disk in the
  // folder IndexStore::DefaultFolder names.
  static IndexCache& Process();

  // The file at `path`, read and indexed unless an unchanged copy is cached. Status 12 for a
  // missing file, 11 for a path that cannot be one, 46 when reading is not permitted, 30 for
  // something that is not a regular file, or the reader's status; `note` says why, or what
  // the reader noticed about a file it accepted.
  int16_t Open(const char* path, std::shared_ptr<const OpenedFile>* file, std::string* note);
  // The same for a file that the caller has open at `fd` (which stays the caller's): the
  // multi-user server reads only through descriptors its clients opened with their own rights.
  int16_t Open(int fd, std::shared_ptr<const OpenedFile>* file, std::string* note);

  size_t CachedFiles() const;
  // The cached files' own memory, and their mappings' bytes.
  size_t CachedBytes() const;
  size_t CachedMappedBytes() const;
  // Lets go of cached files that nobody holds while the cache is over its bound in bytes; the
  // record manager calls it once it has closed files.
  void Trim();
  // Files read and indexed since the cache was made; a build that another thread's build of
  // the same file made needless counts too.
  size_t IndexBuilds() const;
  // Files whose indexes came from a cache file instead of a build.
  size_t IndexLoads() const;
  const IndexStore& store() const { return store_; }
  void Clear();
  // Drops `file` from the cache (a Get found it damaged): the next Open reads the file again.
  void Forget(const OpenedFile* file);

 private:
  struct Entry {
    std::shared_ptr<const OpenedFile> file;
    std::string note;
    // Read so soon after its last change that a further change in the same clock tick would
    // have kept its size and time: checked against the file's bytes (their hash) when opened.
    bool racy = false;
    size_t hash = 0;
    // The cache file's identity when the indexes were loaded from it: a copy whose cache file
    // has changed since is loaded again.
    FileIdentity storedAs;
  };
  // Takes `file` out of the list; the mutex held.
  void EraseLocked(const OpenedFile* file);
  void EvictLocked();
  // Takes `it` out of the cache and its bytes off the counts; the entry after it.
  std::list<Entry>::iterator DropLocked(std::list<Entry>::iterator it);

  const size_t max_files_;
  const IndexStore store_;
  const size_t max_bytes_;
  mutable std::mutex mutex_;
  std::list<Entry> entries_;  // most recently used first
  size_t bytes_ = 0;
  size_t mapped_ = 0;
  size_t builds_ = 0;
  size_t loads_ = 0;
};

}  // namespace vorlent::btrieve
