// The wire format on its own: a request survives encoding, and every kind of malformed request
// is named for what is wrong with it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/btrieve/server_protocol.h"
#include "tests/multiuser/server_fixture.h"

namespace vorlent {
namespace {

using testing::ParameterBlock;

// Builds a well-formed request for the tests to check or spoil: operation 6 on key number 2 from
// process 0x1234. The lengths written in the parameter block equal the sizes of the buffers sent,
// which the mismatch cases rely on. Each section has its own fill (0x5A, 'd', 'k'), so bytes taken
// from the wrong section show.
std::vector<uint8_t> GoodRequest(uint16_t data_length = 6, uint8_t key_length = 9) {
  std::vector<uint8_t> block = ParameterBlock(6, data_length, key_length, 2);
  std::vector<uint8_t> position(128, 0x5A), data(data_length, 'd'), key(key_length, 'k');
  std::vector<uint8_t> out(wire::kMaxRequestBytes);
  // The encoder writes through a bare pointer and returns the size used, so the buffer starts at
  // the largest request and is then cut to fit.
  out.resize(wire::EncodeRequest(0x1234, block.data(), position.data(), data.data(), key.data(),
                                 out.data()));
  return out;
}

TEST(WireProtocol, RequestComesApartAsItWasPut) {
  std::vector<uint8_t> m = GoodRequest();
  wire::Request r;
  ASSERT_EQ(wire::DecodeRequest(m.data(), m.size(), &r), wire::RejectReason::kNone);
  EXPECT_EQ(r.kind, wire::RequestKind::kRequest);
  EXPECT_EQ(r.process_id, 0x1234);
  EXPECT_EQ(r.operation, 6);
  EXPECT_EQ(r.data_length, 6);
  EXPECT_EQ(r.key_length, 9);
  EXPECT_EQ(r.key_number, 2);
  // The last of the 128 bytes, which a position block copied short would miss.
  EXPECT_EQ(r.position_block[127], 0x5A);
  // Neither buffer ends in a zero, so the lengths are given explicitly.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.data), 6), "dddddd");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.key), 9), "kkkkkkkkk");
}

TEST(WireProtocol, LargestRequestAndEmptyBuffersAreWellFormed) {
  // 65535 and 255 are the most that the 16-bit data length and 8-bit key length can hold; the
  // second pair sends no data or key bytes at all.
  for (auto [data, key] : {std::pair<uint16_t, uint8_t>{65535, 255}, {0, 0}}) {
    std::vector<uint8_t> m = GoodRequest(data, key);
    wire::Request r;
    EXPECT_EQ(wire::DecodeRequest(m.data(), m.size(), &r), wire::RejectReason::kNone) << data;
  }
}

TEST(WireProtocol, EveryMalformedRequestIsRejectedForItsFault) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
    wire::RejectReason why;
  };
  // Offsets written as 8 + n are field n of the parameter block, which starts at byte 8 of the
  // message. The expected reasons also fix the order of the checks: an oversized message has a
  // wrong size too, yet must be reported as kTooLong.
  const Case cases[] = {
      {"empty", [](auto& m) { m.clear(); }, wire::RejectReason::kBadSize},
      {"foreign magic", [](auto& m) { m[0] = 'X'; }, wire::RejectReason::kBadMagic},
      {"other version", [](auto& m) { m[4] = 1; }, wire::RejectReason::kBadMagic},
      {"unknown kind", [](auto& m) { m[5] = 9; }, wire::RejectReason::kBadKind},
      {"cut in the head", [](auto& m) { m.resize(100); }, wire::RejectReason::kBadSize},
      {"cut in the key", [](auto& m) { m.pop_back(); }, wire::RejectReason::kBadSize},
      {"trailing byte", [](auto& m) { m.push_back(0); }, wire::RejectReason::kBadSize},
      {"hello with a body", [](auto& m) { m[5] = 2; }, wire::RejectReason::kBadSize},
      {"data count beyond the block's length",
       [](auto& m) {
         // The counts go from 6 + 9 to 7 + 8, still 15 bytes, so only the comparison with the
         // block's own data length of 6 can catch it.
         m[36] = 7;  // one key byte counted as data: the size still adds up
         m[38] = 8;
       },
       wire::RejectReason::kLengthMismatch},
      {"block's data length beyond what was sent", [](auto& m) { m[8 + 4] = 200; },
       wire::RejectReason::kLengthMismatch},
      {"block's key length beyond what was sent", [](auto& m) { m[8 + 20] = 255; },
       wire::RejectReason::kLengthMismatch},
      {"no interface identifier", [](auto& m) { m[8 + 26] = 0; },
       wire::RejectReason::kBadInterface},
      {"longer than the largest request", [](auto& m) { m.resize(wire::kMaxRequestBytes + 1); },
       wire::RejectReason::kTooLong},
  };
  for (const Case& c : cases) {
    // A fresh message for each case, so that faults do not add up.
    std::vector<uint8_t> m = GoodRequest();
    c.spoil(m);
    wire::Request r;
    EXPECT_EQ(wire::DecodeRequest(m.data(), m.size(), &r), c.why) << c.what;
  }
}

TEST(WireProtocol, AnswersAreCheckedAsStrictly) {
  std::vector<uint8_t> position(128, 1), data(10, 'r'), key(255, 'k');
  std::vector<uint8_t> m(wire::kMaxAnswerBytes);
  m.resize(wire::EncodeDone(7, 22, position.data(), data.data(), 10, key.data(), 255, m.data()));
  wire::Answer a;
  ASSERT_TRUE(wire::DecodeAnswer(m.data(), m.size(), &a));
  EXPECT_EQ(a.kind, wire::AnswerKind::kDone);
  EXPECT_EQ(a.process_id, 7);
  EXPECT_EQ(a.status, 22);
  EXPECT_EQ(a.data_length, 10);
  EXPECT_EQ(a.key_length, 255);
  // One byte less than the counts in the head announce.
  std::vector<uint8_t> cut(m.begin(), m.end() - 1);
  EXPECT_FALSE(wire::DecodeAnswer(cut.data(), cut.size(), &a));
  // A short answer is the head alone, so a buffer of that size is enough.
  std::vector<uint8_t> repeat(wire::kAnswerHeadBytes);
  wire::EncodeShortAnswer(wire::AnswerKind::kRepeat, 7, 0, repeat.data());
  ASSERT_TRUE(wire::DecodeAnswer(repeat.data(), repeat.size(), &a));
  EXPECT_EQ(a.kind, wire::AnswerKind::kRepeat);
  // The same bytes were accepted just above, so this one change must cause the refusal.
  repeat[5] = 42;
  EXPECT_FALSE(wire::DecodeAnswer(repeat.data(), repeat.size(), &a));
}

}  // namespace
}  // namespace vorlent
