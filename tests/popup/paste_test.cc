// Paste: what PasteBuffer holds and what the host is handed.
#include "popup/paste.h"

#include <gtest/gtest.h>

#include <string>

#include "popup/activation.h"
#include "startup/startup.h"
#include "tests/support/fake_host.h"

namespace vorlent {
namespace {

TEST(Paste, ValueThenCarriageReturnAndLineFeedCutToTheBuffer) {
  std::string longest(kPasteValueChars, 'a');
  struct Case {
    std::string value, typed;
  } cases[] = {
      {"", "\r\n"},
      {"A-1047", "A-1047\r\n"},
      {longest, longest + "\r\n"},
      {longest + "b", longest + "\r\n"},
      {std::string(128, 'c'), std::string(kPasteValueChars, 'c') + "\r\n"},
  };
  for (const Case& c : cases) {
    testing::FakeHost host;
    BindHost(host);
    ResidentId = 0x0203;
    Paste(c.value.c_str());
    EXPECT_EQ(host.LastStuffed(), c.typed);
    EXPECT_EQ(host.last_stuffed_length, static_cast<int>(c.typed.size()));
    EXPECT_EQ(host.last_stuff_id, 0x0203);
    EXPECT_EQ(host.last_stuff_flags, 0xFF02);
    EXPECT_EQ(std::string(PasteBuffer), c.typed);
    EXPECT_LT(c.typed.size(), sizeof PasteBuffer);
  }
}

}  // namespace
}  // namespace vorlent
