// Built key indexes kept on disk, so that a file opened again after a restart, or by another
// process, needs no sort. One cache file per data file, named from its device and inode, in a
// folder private to the user ($XDG_CACHE_HOME/vorlent, else ~/.cache/vorlent); nothing is
// ever written beside the data.
//
// A cache file holds a format version, the data file's identity, a hash of its control
// records, each key's definition, the record addresses, each key's entries and places, what
// the read of the file noticed, and checksums of all of it. It is mapped read-only, so that
// its pages are the page cache's, shared by every process, and used only when every one of
// them matches, its size is exactly what its figures give, and it is the user's own and no one
// else may read or write it; anything else (missing, stale, corrupt, truncated, another
// version, another owner, a wider mode, a folder that is not private) means the indexes are
// built again. The checksums are verified once per mapping, in parallel; a cache file changed
// under its mapping afterwards is told by its identity (Unchanged). Written under a temporary name
// and renamed into place. The folder is bounded in size: the cache files used least recently go
// first.
//
// Thread safety: every member may be called from several threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/btrieve/bytes.h"
#include "platform/btrieve/data_file.h"
#include "platform/btrieve/file_identity.h"
#include "platform/btrieve/key_index.h"
#include "platform/btrieve/mapped_file.h"

namespace vorlent::btrieve {

class IndexStore {
 public:
  // The folder the environment names, or "" when VORLENT_INDEX_CACHE=off or no home is known.
  static std::string DefaultFolder();

  // `folder` "" stores nothing.
  explicit IndexStore(std::string folder, uint64_t max_bytes = uint64_t{1} << 30);

  bool enabled() const { return !folder_.empty(); }
  const std::string& folder() const { return folder_; }
  std::string PathFor(const FileIdentity& id) const;
  // The same path written into `out`, without allocating; false when it does not fit.
  bool PathInto(const FileIdentity& id, char* out, size_t size) const;

  // The hash of a data file's control records, which a cache file must name.
  static uint64_t ControlHash(Bytes image, const FileLayout& layout);

  // The records and indexes stored for `data`, whose layout is read and whose identity is
  // `id` and control hash `control`: data's addresses, *indexes and *note then lie in
  // *mapping, which must outlive them; *stored_as, when given, is the cache file's own
  // identity. False, with nothing changed, when no sound cache file fits, or the folder is not
  // private to the user.
  bool Load(const FileIdentity& id, uint64_t control, DataFile* data,
            std::vector<KeyIndex>* indexes, std::string* note,
            std::shared_ptr<const MappedFile>* mapping, FileIdentity* stored_as = nullptr) const;
  // False when the cache file loaded for `id`, which was `stored_as` then, has been cut,
  // grown or written to since: its mapping can no longer be trusted. One that was replaced or
  // removed since leaves the mapping of the old one as it was.
  bool Unchanged(const FileIdentity& id, const FileIdentity& stored_as) const;
  // Stores `data`'s addresses, `indexes` and `note`; false when the folder or the file could
  // not be made, or the file would be larger than the whole cache may be (nothing else is
  // lost: the indexes are built again next time).
  bool Save(const FileIdentity& id, uint64_t control, const DataFile& data,
            const std::vector<KeyIndex>& indexes, const std::string& note) const;
  // The cache file that holds sound indexes for the data file at `path` as it is now, or ""
  // when there is none (or the file cannot be read).
  std::string StoredFor(const std::string& path) const;
  // Whether the folder `folder` names, once its links are followed, is this store's folder or
  // lies inside it: by device and inode, whatever either is called. False when the store is
  // off, or either folder does not exist.
  bool Contains(const std::string& folder) const;

 private:
  void Evict(const std::string& keep) const;

  std::string folder_;
  uint64_t max_bytes_;
};

}  // namespace vorlent::btrieve
