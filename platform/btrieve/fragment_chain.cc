// Following a chain of variable fragments from page to page.
#include "platform/btrieve/fragment_chain.h"

#include "platform/btrieve/status.h"

namespace vorlent::btrieve {
namespace {

int16_t Broken(std::string* note, const char* why) {
  *note = why;
  return status::kIoError;
}

}  // namespace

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
  const bool new_format = layout_.format == FileFormat::kNew;
  const bool v8 = layout_.format == FileFormat::kV8;
  // 8.x fragments start after a 16-byte page head and link with 6-byte pointers; the page
  // map has checked that each page names itself.
  const uint32_t first_data = v8 ? 16 : 12;
  const uint32_t link_bytes = v8 ? 6 : 4;
  const uint32_t ps = layout_.pageSize;
  const uint64_t start = out->size();
  while (ref.page != kNoPage) {
    if (!Spend()) return Broken(note, "a chain of variable fragments loops");
    Bytes p = pages_.Page(ref.page);
    if (p.size() == 0 || (v8 && pages_.Type(ref.page) != kPageVariable) ||
        (new_format && (p.data()[1] != kPageVariable || PageRefNumber(p.data()) != ref.page))) {
      return Broken(note, "a variable fragment points to a page that is not a variable page");
    }
    const uint8_t* page = p.data();
    if (2 * (ref.fragment + 1u) > ps - first_data) {
      return Broken(note, "a variable fragment is missing");
    }
    if (!Take(ref.page, ref.fragment)) {
      return Broken(note, "a variable fragment is reached twice (a chain loops or is shared)");
    }
    uint32_t dir = ps - 2 * (ref.fragment + 1u);
    uint16_t entry = Le16(page + dir);
    uint32_t offset = entry & 0x7FFF;
    if (entry == 0xFFFF || offset < first_data || offset >= dir) {
      return Broken(note, "a variable fragment is missing");
    }
    uint32_t end = 0;
    for (uint32_t d = dir; d >= offset + 2;) {
      d -= 2;
      if (!Spend()) return Broken(note, "a chain of variable fragments loops");
      uint16_t e = Le16(page + d);
      if (e != 0xFFFF) {
        end = e & 0x7FFF;
        break;
      }
    }
    if (end <= offset || end > ps) return Broken(note, "a variable fragment has no end");
    const uint8_t* data = page + offset;
    uint32_t length = end - offset;
    ref = {kNoPage, 0xFF};
    if (new_format || v8 || (entry & 0x8000)) {
      if (length < link_bytes) {
        return Broken(note, "a variable fragment is too short for its link");
      }
      ref = v8 ? ReadFragmentRef8(data) : ReadFragmentRef(data);
      data += link_bytes;
      length -= link_bytes;
    }
    if (out->size() - start + length > limit) {
      return Broken(note, "a record's chain of variable fragments is longer than a record can be");
    }
    out->insert(out->end(), data, data + length);
  }
  return status::kSuccess;
}

}  // namespace vorlent::btrieve
