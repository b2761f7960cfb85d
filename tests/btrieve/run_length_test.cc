// The run-length items of compressed records: decoding stored images, bounds, and the
// writer's encoding read back.
#include "platform/btrieve/run_length.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vorlent::btrieve {
namespace {

// Takes ints so that counts such as 0xFF and character literals can share one list; each is cut to
// its low byte.
std::vector<uint8_t> Items(std::initializer_list<int> list) {
  std::vector<uint8_t> out;
  for (int b : list) out.push_back(static_cast<uint8_t>(b));
  return out;
}

std::string Decode(const std::vector<uint8_t>& image, DecodeResult* result,
                   uint32_t limit = kMaxDecodedRecord) {
  // The return skips this byte, so a decoder that cleared the vector first would lose the record's
  // first byte and fail the comparison.
  std::vector<uint8_t> out = {'#'};  // decoding appends
  *result = DecodeRunLength(Bytes(image.data(), image.size()), limit, &out);
  return std::string(out.begin() + 1, out.end());
}

TEST(RunLength, ItemsDecode) {
  struct Case {
    const char* what;
    // Items alternate, literal first, each led by a two-byte count, low byte first: {1, 0, 'x', 6,
    // 0, ' '} is one literal byte, then a space six times. Two repeats in a row need the empty
    // literal 0, 0 between them.
    std::vector<uint8_t> image;
    std::string record;
  } cases[] = {
      {"one literal", Items({3, 0, 'a', 'b', 'c'}), "abc"},
      {"literal then run", Items({1, 0, 'x', 6, 0, ' '}), "x      "},
      {"empty literal between runs", Items({0, 0, 5, 0, 'a', 0, 0, 5, 0, 'b'}), "aaaaabbbbb"},
      {"ends after a literal", Items({0, 0, 5, 0, '-', 2, 0, 'o', 'k'}), "-----ok"},
      {"nothing", {}, ""},
      {"an empty literal only", Items({0, 0}), ""},
  };
  for (const Case& c : cases) {
    DecodeResult r;
    EXPECT_EQ(Decode(c.image, &r), c.record) << c.what;
    EXPECT_EQ(r, DecodeResult::kDecoded) << c.what;
    EXPECT_EQ(DecodedLength(Bytes(c.image.data(), c.image.size()), kMaxDecodedRecord),
              static_cast<long>(c.record.size()))
        << c.what;
  }
}

// A damaged image decodes to nothing at all: no partial record is appended.
TEST(RunLength, DamagedImagesAreRefusedWhole) {
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    // Counts decoded bytes. With 65535 the first repeat fills it exactly and the later repeat of 2
    // crosses it, so the running total matters, not each count alone.
    uint32_t limit;
    DecodeResult result;
  } cases[] = {
      {"literal count past the image", Items({9, 0, 'a', 'b'}), 100, DecodeResult::kItemPastImage},
      {"half a count", Items({2, 0, 'a', 'b', 7}), 100, DecodeResult::kItemPastImage},
      {"repeat without its byte", Items({0, 0, 9, 0}), 100, DecodeResult::kItemPastImage},
      {"past the limit", Items({0, 0, 0xFF, 0xFF, 'a', 0, 0, 2, 0, 'b'}), 65535,
       DecodeResult::kTooLong},
      {"one byte past a small limit", Items({3, 0, 'a', 'b', 'c'}), 2, DecodeResult::kTooLong},
  };
  for (const Case& c : cases) {
    DecodeResult r;
    // In the half-count case "ab" is complete before the stray 7, yet must not stay in the output.
    EXPECT_EQ(Decode(c.image, &r, c.limit), "") << c.what;
    EXPECT_EQ(r, c.result) << c.what;
    EXPECT_EQ(DecodedLength(Bytes(c.image.data(), c.image.size()), c.limit), -1) << c.what;
  }
}

TEST(RunLength, EncodingReadsBack) {
  std::mt19937 rng(9);
  // 65535 is the largest count two bytes can hold.
  std::vector<std::string> records = {"",
                                      "a",
                                      "aaaaa",
                                      "aaaa",
                                      "abcaaaaaaaaaaaaaaaaaaaaaaaaaab",
                                      std::string(65535, ' '),
                                      std::string(70, '\0') + "x"};
  for (int i = 0; i < 200; ++i) {
    // Each append adds 0 to 8 copies of 'a', a space or a zero byte, so records end at 300 to 307
    // bytes and equal neighbours merge into longer runs.
    std::string r;
    while (r.size() < 300) r.append(rng() % 9, static_cast<char>("a \0"[rng() % 3]));
    records.push_back(r);
  }
  for (const std::string& r : records) {
    std::vector<uint8_t> image;
    EncodeRunLength(reinterpret_cast<const uint8_t*>(r.data()), r.size(), &image);
    DecodeResult result;
    EXPECT_EQ(Decode(image, &result), r);
    EXPECT_EQ(result, DecodeResult::kDecoded);
  }
  // Reading back accepts any encoding that decodes correctly; this pins the exact bytes: literal
  // "ab", six spaces, an empty literal, five zero bytes, no closing literal.
  std::vector<uint8_t> image;
  std::string blanks = "ab" + std::string(6, ' ') + std::string(5, '\0');
  EncodeRunLength(reinterpret_cast<const uint8_t*>(blanks.data()), blanks.size(), &image);
  EXPECT_EQ(image, Items({2, 0, 'a', 'b', 6, 0, ' ', 0, 0, 5, 0, 0}));
}

}  // namespace
}  // namespace vorlent::btrieve
