// The hot key in the forms terminals send it, taken out of the keys on their way to the shell.
#include "platform/host/hot_key_filter.h"

#include <gtest/gtest.h>

namespace vorlent {
namespace {

TEST(HotKeyFilter, TakesOutTheHotKeyAndPassesEverythingElse) {
  struct Case {
    const char* name;
    std::string input;
    std::string passed;
    bool hot_key;
    bool ctrl_c;
  } cases[] = {
      {"ESC R", "\x1bR", "", true, false},
      {"ESC R after typed keys", "ab\x1bR", "ab", true, false},
      {"ESC r is Alt+r, not the hot key", "\x1br", "\x1br", false, false},
      {"CSI u with R", "\x1b[82;4u", "", true, false},
      {"CSI u with r and lock keys", "\x1b[114;68u", "", true, false},
      {"CSI u with an event type: press", "\x1b[114;4:1u", "", true, false},
      {"CSI u release is not a press", "\x1b[114;4:3u", "\x1b[114;4:3u", false, false},
      {"CSI u with Ctrl too", "\x1b[114;8u", "\x1b[114;8u", false, false},
      {"modifyOtherKeys", "\x1b[27;4;82~", "", true, false},
      {"modifyOtherKeys, other key", "\x1b[27;4;83~", "\x1b[27;4;83~", false, false},
      {"arrow keys pass", "\x1b[A\x1bOB", "\x1b[A\x1bOB", false, false},
      {"Ctrl+C", "x\x03", "x\x03", false, true},
      {"Ctrl+C as CSI u", "\x1b[99;5u", "\x1b[99;5u", false, true},
      {"ESC at the end of a read", "a\x1b", "a\x1b", false, false},
      {"inside a bracketed paste", "\x1b[200~\x1bR\x03\x1b[201~", "\x1b[200~\x1bR\x03\x1b[201~",
       false, false},
  };
  for (const Case& c : cases) {
    HotKeyFilter f;
    std::string out;
    HotKeyFilter::Seen seen = f.Filter(c.input.data(), c.input.size(), true, out);
    EXPECT_EQ(out, c.passed) << c.name;
    EXPECT_EQ(seen.hot_key, c.hot_key) << c.name;
    EXPECT_EQ(seen.ctrl_c, c.ctrl_c) << c.name;
  }
}

// The bytes after the hot key are the pop-up's: the filter reads no further.
TEST(HotKeyFilter, ReadsUpToTheEndOfTheHotKey) {
  struct Case {
    std::string input;
    std::string passed;
    size_t read;
  } cases[] = {
      {"ab\x1bRcd", "ab", 4},
      {"\x1b[82;4u\x1b[B", "", 7},
      {"x\x1b[27;4;82~\x1bR", "x", 11},
      {"\x1b[200~\x1bR\x1b[201~\x1bRz", "\x1b[200~\x1bR\x1b[201~", 16},
      {"abc", "abc", 3},
  };
  for (const Case& c : cases) {
    HotKeyFilter f;
    std::string out;
    HotKeyFilter::Seen seen = f.Filter(c.input.data(), c.input.size(), true, out);
    EXPECT_EQ(out, c.passed) << c.input;
    EXPECT_EQ(seen.read, c.read) << c.input;
  }
}

TEST(HotKeyFilter, WithTheHotKeyOffItPassesThrough) {
  HotKeyFilter f;
  std::string out;
  HotKeyFilter::Seen seen = f.Filter("\x1bR\x1b[82;4u", 9, false, out);
  EXPECT_FALSE(seen.hot_key);
  EXPECT_EQ(out, "\x1bR\x1b[82;4u");
}

TEST(HotKeyFilter, APasteSpansReads) {
  HotKeyFilter f;
  std::string out;
  f.Filter("\x1b[200~abc", 9, true, out);
  EXPECT_FALSE(f.Filter("\x1bR", 2, true, out).hot_key);
  f.Filter("\x1b[201~", 6, true, out);
  EXPECT_TRUE(f.Filter("\x1bR", 2, true, out).hot_key);
}

}  // namespace
}  // namespace vorlent
