// Following a chain of variable fragments from page to page.
#include "platform/btrieve/fragment_chain.h"

#include <algorithm>
#include <cstring>

#include "platform/btrieve/status.h"

namespace vorlent::btrieve {
namespace {

constexpr const char* kLoops = "a chain of variable fragments loops";
constexpr const char* kTooLong =
    "a record's chain of variable fragments is longer than a record can be";

bool Spend(uint64_t* budget) {
  return *budget == 0 ? false : (--*budget, true);
}

}  // namespace

const char* ReadFragment(const PageMap& pages, const FileLayout& layout, FragmentRef ref,
                         uint64_t* budget, Fragment* out) {
  const bool new_format = layout.format == FileFormat::kNew;
  const bool v8 = layout.format == FileFormat::kV8;
  // 8.x fragments start after a 16-byte page head and link with 6-byte pointers; the page
  // map has checked that each page names itself.
  const uint32_t first_data = v8 ? 16 : 12;
  const uint32_t link_bytes = v8 ? 6 : 4;
  const uint32_t ps = layout.pageSize;
  if (!Spend(budget)) return kLoops;
  Bytes p = pages.Page(ref.page);
  // An old variable page names itself and is no data page: one that names another is a copy
  // of it, whose fragments would stand in for the ones the records point to.
  const bool old_format = !new_format && !v8;
  if (p.size() == 0 || (v8 && pages.Type(ref.page) != kPageVariable) ||
      (new_format && (p.data()[1] != kPageVariable || PageRefNumber(p.data()) != ref.page)) ||
      (old_format && ((p.data()[5] & 0x80) || WordSwapped32(p.data()) != ref.page))) {
    return "a variable fragment points to a page that is not a variable page";
  }
  const uint8_t* page = p.data();
  if (2 * (ref.fragment + 1u) > ps - first_data) return "a variable fragment is missing";
  uint32_t dir = ps - 2 * (ref.fragment + 1u);
  uint16_t entry = Le16(page + dir);
  uint32_t offset = entry & 0x7FFF;
  if (entry == 0xFFFF || offset < first_data || offset >= dir) {
    return "a variable fragment is missing";
  }
  uint32_t end = 0;
  for (uint32_t d = dir; d >= offset + 2;) {
    d -= 2;
    if (!Spend(budget)) return kLoops;
    uint16_t e = Le16(page + d);
    if (e != 0xFFFF) {
      end = e & 0x7FFF;
      break;
    }
  }
  if (end <= offset || end > ps) return "a variable fragment has no end";
  out->data = page + offset;
  out->length = end - offset;
  out->next = {kNoPage, 0xFF};
  if (new_format || v8 || (entry & 0x8000)) {
    if (out->length < link_bytes) return "a variable fragment is too short for its link";
    out->next = v8 ? ReadFragmentRef8(out->data) : ReadFragmentRef(out->data);
    out->data += link_bytes;
    out->length -= link_bytes;
  }
  return nullptr;
}

const char* CopyChain(const PageMap& pages, const FileLayout& layout, FragmentRef first,
                      uint64_t limit, uint8_t* out, uint64_t room, uint64_t* length) {
  // A chain the read of the file accepted never looks at more directory entries than its
  // pages hold; more means the bytes changed since.
  uint64_t budget = (limit / 4 + 2) * (layout.pageSize / 2 + 1);
  *length = 0;
  for (FragmentRef ref = first; ref.page != kNoPage;) {
    Fragment f;
    if (const char* why = ReadFragment(pages, layout, ref, &budget, &f)) return why;
    if (*length + f.length > limit) return kTooLong;
    if (*length < room) {
      std::memcpy(out + *length, f.data, std::min<uint64_t>(f.length, room - *length));
    }
    *length += f.length;
    ref = f.next;
  }
  return nullptr;
}

bool FragmentChain::Take(uint32_t page, uint32_t fragment) {
  // A page holds at most pageSize / 2 fragments (a directory entry each).
  const uint32_t words = layout_.pageSize / 128 + 1;
  if (page >= block_.size()) block_.resize(page + 1, 0);
  if (block_[page] == 0) {
    block_[page] = static_cast<uint32_t>(taken_.size() / words) + 1;
    taken_.resize(taken_.size() + words, 0);
  }
  uint64_t& word = taken_[(block_[page] - 1) * uint64_t{words} + fragment / 64];
  const uint64_t bit = uint64_t{1} << (fragment % 64);
  if (word & bit) return false;
  word |= bit;
  return true;
}

int16_t FragmentChain::Gather(FragmentRef ref, uint64_t limit, std::vector<uint8_t>* out,
                              std::string* note) {
  const uint64_t start = out->size();
  while (ref.page != kNoPage) {
    Fragment f;
    const char* why = ReadFragment(pages_, layout_, ref, &budget_, &f);
    // Taken only once the fragment is known to exist: a missing one is reported as missing.
    if (why == nullptr && !Take(ref.page, ref.fragment)) {
      why = "a variable fragment is reached twice (a chain loops or is shared)";
    }
    if (why == nullptr && out->size() - start + f.length > limit) why = kTooLong;
    if (why != nullptr) {
      *note = why;
      return status::kIoError;
    }
    out->insert(out->end(), f.data, f.data + f.length);
    ref = f.next;
  }
  return status::kSuccess;
}

}  // namespace vorlent::btrieve
