// Follows a chain of variable fragments: the variable part of a variable-length record, or the
// whole stored image of a data-compressed one. A fragment is found through the directory at
// the end of its variable page; it ends where the next used directory entry's fragment starts.
// New files begin every fragment with the link to the next; old files only those whose
// directory entry has bit 15 set.
//
// When a file is read, every fragment must belong to one chain: a fragment reached a second
// time (a chain that loops, or two records that share it) means damage. Every fragment walked
// and every directory entry looked at also costs one unit of a budget the caller gives for
// the whole file; a sound file, whose fragments each take a directory entry that only one
// search passes, never needs more than its size. A record copied out later walks its chain
// again within a budget of its own, without allocating.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/btrieve/bytes.h"
#include "platform/btrieve/file_layout.h"
#include "platform/btrieve/page_map.h"

namespace vorlent::btrieve {

// A slot's pointer to its first variable fragment: 6 bytes in 8.x files, 4 before.
inline uint32_t VariablePointerBytes(const FileLayout& layout) {
  return layout.format == FileFormat::kV8 ? 6 : 4;
}
inline FragmentRef ReadVariablePointer(const FileLayout& layout, const uint8_t* p) {
  return layout.format == FileFormat::kV8 ? ReadFragmentRef8(p) : ReadFragmentRef(p);
}

// One fragment's bytes and the link to the next (page kNoPage at the end of the chain).
struct Fragment {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  FragmentRef next{kNoPage, 0};
};

// Reads the fragment `ref` names, spending from *budget: null when it reads, else why not.
const char* ReadFragment(const PageMap& pages, const FileLayout& layout, FragmentRef ref,
                         uint64_t* budget, Fragment* out);

// Copies the data of the chain starting at `first` into `out` (at most `room` bytes) and
// counts all of it in *length; a broken chain, or one of more than `limit` bytes, gives why.
const char* CopyChain(const PageMap& pages, const FileLayout& layout, FragmentRef first,
                      uint64_t limit, uint8_t* out, uint64_t room, uint64_t* length);

class FragmentChain {
 public:
  FragmentChain(const PageMap& pages, const FileLayout& layout, uint64_t budget)
      : pages_(pages), layout_(layout), budget_(budget) {}

  // Appends the data of the chain starting at `first` to `out`, at most `limit` bytes. A
  // broken chain (a missing page or fragment, a loop, a fragment another chain took, more
  // than `limit` bytes) gives status 2 with `note` saying why.
  int16_t Gather(FragmentRef first, uint64_t limit, std::vector<uint8_t>* out, std::string* note);

 private:
  // Marks a fragment as taken; false when it was already.
  bool Take(uint32_t page, uint32_t fragment);

  const PageMap& pages_;
  const FileLayout& layout_;
  uint64_t budget_;
  std::vector<uint32_t> block_;  // by page: 1 + the index of its block of bits, 0 for none yet
  std::vector<uint64_t> taken_;
};

}  // namespace vorlent::btrieve
