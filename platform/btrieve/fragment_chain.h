// Gathers the bytes a chain of variable fragments holds: the variable part of a variable-length
// record, or the whole stored image of a data-compressed one. A fragment is found through the
// directory at the end of its variable page; it ends where the next used directory entry's
// fragment starts. New files begin every fragment with the link to the next; old files only
// those whose directory entry has bit 15 set.
//
// Every fragment belongs to one chain: a fragment reached a second time (a chain that loops,
// or two records that share it) means damage. Every fragment walked and every directory entry
// looked at also costs one unit of a budget the caller gives for the whole file; a sound file,
// whose fragments each take a directory entry that only one search passes, never needs more
// than its size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/btrieve/bytes.h"
#include "platform/btrieve/file_layout.h"
#include "platform/btrieve/page_map.h"

namespace vorlent::btrieve {

class FragmentChain {
 public:
  FragmentChain(const PageMap& pages, const FileLayout& layout, uint64_t budget)
      : pages_(pages), layout_(layout), budget_(budget) {}

  // Appends the data of the chain starting at `first` to `out`, at most `limit` bytes. A
  // broken chain (a missing page or fragment, a loop, more than `limit` bytes) gives status 2
  // with `note` saying why.
  int16_t Gather(FragmentRef first, uint64_t limit, std::vector<uint8_t>* out, std::string* note);

 private:
  bool Spend() { return budget_ == 0 ? false : (--budget_, true); }
  // Marks a fragment as taken; false when it was already.
  bool Take(uint32_t page, uint32_t fragment);

  const PageMap& pages_;
  const FileLayout& layout_;
  uint64_t budget_;
  std::vector<uint32_t> block_;  // by page: 1 + the index of its block of bits, 0 for none yet
  std::vector<uint64_t> taken_;
};

}  // namespace vorlent::btrieve
