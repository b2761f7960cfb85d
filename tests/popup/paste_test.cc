// Paste: what the paste buffer holds and what the host is handed.
#include "popup/paste.h"

#include <gtest/gtest.h>

#include <string>

#include "popup/activation.h"
#include "popup/tsr_host.h"
#include "tests/support/bound_pc.h"
#include "tests/support/fake_host.h"

namespace vorlent {
namespace {

// Pastes values of several lengths and compares what the host is handed, what the paste buffer
// holds and whether a key is used up. Up to kPasteValueChars characters go out in one call with CR
// and LF added; a longer value is refused whole, not cut, and leaves the buffer empty.
TEST(Paste, ValueThenCarriageReturnAndLineFeedOrNothingWhenTooLong) {
  const std::string longest(kPasteValueChars, 'a');
  struct Case {
    std::string value;
    bool typed;
  } cases[] = {
      {"", true},
      {"A-1047", true},
      {longest, true},
      {longest + "b", false},
      {std::string(128, 'c'), false},
  };
  // The extra byte is for the terminating zero, which is not sent as a key.
  static_assert(kPasteBufferBytes == kStuffQueueKeys + 1, "one paste fills the host's queue");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.size());
    testing::BoundPc pc;
    pc.PrepareDisplay();
    pc->PushKey(27);  // for the message, when there is one
    testing::FakeHost host;
    BindHost(host);
    ThePopup.residentId = 0x0203;
    Paste(c.value.c_str());
    if (c.typed) {
      const std::string typed = c.value + "\r\n";
      ASSERT_EQ(host.stuff_count, 1);
      EXPECT_EQ(host.LastStuffed(), typed);
      EXPECT_EQ(host.last_stuffed_length, static_cast<int>(typed.size()));
      EXPECT_EQ(host.last_stuff_id, 0x0203);
      EXPECT_EQ(host.last_stuff_flags, 0xFF02);
      EXPECT_EQ(std::string(ThePopup.pasteBuffer), typed);
      // The Esc is still queued, so no message window waited for it.
      EXPECT_EQ(pc->keys_pending(), 1);
    } else {
      EXPECT_EQ(host.stuff_count, 0);
      EXPECT_STREQ(ThePopup.pasteBuffer, "");
      EXPECT_EQ(pc->keys_pending(), 0) << "the message waited for Esc";
    }
  }
}

}  // namespace
}  // namespace vorlent
