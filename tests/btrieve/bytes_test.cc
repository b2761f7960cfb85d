// The three ways a Btrieve file stores a number, decoded from bytes laid out by hand, so that a
// mistake shared by the reader and the writer cannot hide behind a round trip.
#include "platform/btrieve/bytes.h"

#include <gtest/gtest.h>

namespace vorlent::btrieve {
namespace {

TEST(Bytes, NumbersDecodeAsTheFileLaysThemOut) {
  // Counts and record addresses: the high word first, each word little-endian.
  const uint8_t swapped[4] = {0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(WordSwapped32(swapped), 0x02010403u);
  // A page reference: high byte, type, then the low 16 bits little-endian.
  const uint8_t page_ref[4] = {0x01, 'D', 0x02, 0x03};
  EXPECT_EQ(PageRefNumber(page_ref), 0x010302u);
  // A variable-part pointer: high, low, middle byte, then the fragment.
  const uint8_t pointer[4] = {0x01, 0x02, 0x03, 0x07};
  FragmentRef ref = ReadFragmentRef(pointer);
  EXPECT_EQ(ref.page, 0x010302u);
  EXPECT_EQ(ref.fragment, 7);

  uint8_t out[4];
  PutWordSwapped32(out, 0x02010403u);
  EXPECT_EQ(0, std::memcmp(out, swapped, 4));
  PutPageRef(out, 0x010302u, 'D');
  EXPECT_EQ(0, std::memcmp(out, page_ref, 4));
  PutFragmentRef(out, {0x010302u, 7});
  EXPECT_EQ(0, std::memcmp(out, pointer, 4));
}

}  // namespace
}  // namespace vorlent::btrieve
