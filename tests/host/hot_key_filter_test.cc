// The hot key in the forms terminals send it, taken out of the keys on their way to the shell.
#include "platform/host/hot_key_filter.h"

#include <gtest/gtest.h>

#include "platform/host/hot_key.h"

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
  // The length covers both forms: two bytes for ESC R and seven for the CSI u sequence.
  HotKeyFilter::Seen seen = f.Filter("\x1bR\x1b[82;4u", 9, false, out);
  EXPECT_FALSE(seen.hot_key);
  EXPECT_EQ(out, "\x1bR\x1b[82;4u");
}

// One filter takes all four reads. The first ESC R is pasted text, since the 200 marker came a
// read earlier; after the 201 marker the same two bytes are the hot key again.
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

namespace vorlent {
namespace {

HotKey Named(const char* text) {
  HotKey key;
  char name[32], reason[128];
  EXPECT_TRUE(ParseHotKey(text, &key, name, sizeof name, reason, sizeof reason)) << text;
  return key;
}

// A hot key the user chose, in every form its kind arrives in, and look-alikes that are not it.
TEST(HotKeyFilter, TakesOutAChosenHotKeyInEachOfItsForms) {
  struct Case {
    const char* key;
    std::string input;
    bool hot_key;
  } cases[] = {
      {"alt+x", "\x1bx", true},
      {"alt+x", "\x1b[120;3u", true},
      {"alt+x", "\x1b[120;67u", true},  // Caps Lock on
      {"alt+x", "\x1b[27;3;120~", true},
      {"alt+x", "\x1bX", false},  // Alt+Shift+X
      {"alt+x", "\x1b[120;5u", false},
      {"alt+x", "\x1b[120;3:3u", false},  // released
      {"alt+x", "\x1bR", false},          // the described key is not in force
      {"alt+o", "\x1bo", true},
      {"alt+o", "\x1bOP", false},  // F1, not Alt+O and P
      {"ctrl+b", "\x02", true},
      {"ctrl+b", "\x1b[98;5u", true},
      {"ctrl+b", "\x1b[27;5;98~", true},
      {"ctrl+b", "\x1b\x02", false},
      {"ctrl+alt+v", "\x1b\x16", true},
      {"ctrl+alt+v", "\x1b[118;7u", true},
      {"ctrl+alt+v", "\x1b[27;7;118~", true},
      {"ctrl+alt+v", "\x16", false},
      {"f7", "\x1b[18~", true},
      {"f7", "\x1b[18;1~", true},
      {"f7", "\x1b[18;2~", false},
      {"f7", "\x1b[17~", false},
      {"f1", "\x1bOP", true},
      {"f1", "\x1b[11~", true},
      {"f1", "\x1b[[A", true},
      {"f1", "\x1b[P", true},
      {"f1", "\x1b[1;2P", false},
      {"shift+f1", "\x1b[1;2P", true},
      {"shift+f1", "\x1bO2P", true},
      {"shift+f1", "\x1b[11;2~", true},
      {"shift+f3", "\x1b[1;2R", false},  // also a cursor position report
      {"shift+f3", "\x1b[13;2~", true},
      {"shift+f9", "\x1b[20;2~", true},
      {"shift+f9", "\x1b[20~", false},
      {"ctrl+f5", "\x1b[15;5~", true},
      {"ctrl+f5", "\x1b[15^", true},  // rxvt
      {"ctrl+shift+f5", "\x1b[15@", true},
      {"ctrl+shift+f5", "\x1b[15^", false},
      {"alt+f7", "\x1b[18;3~", true},
      {"alt+f7", "\x1b\x1b[18~", true},  // Esc before the key's own form
      {"alt+f2", "\x1b\x1bOQ", true},
      {"f12", "\x1b[24~", true},
      {"f12", "\x1b[24;1:3~", false},
      {"f7", "\x1b[?18~", false},
  };
  for (const Case& c : cases) {
    HotKeyFilter f;
    f.Choose(Named(c.key), nullptr);
    std::string out;
    HotKeyFilter::Seen seen = f.Filter(c.input.data(), c.input.size(), true, out);
    EXPECT_EQ(seen.hot_key, c.hot_key) << c.key << " " << testing::PrintToString(c.input);
    EXPECT_EQ(out, c.hot_key ? "" : c.input) << c.key << " " << testing::PrintToString(c.input);
  }
}

TEST(HotKeyFilter, AChosenHotKeyReadsNoFurtherAndNotInsideAPaste) {
  HotKeyFilter f;
  f.Choose(Named("ctrl+b"), nullptr);
  std::string out;
  HotKeyFilter::Seen seen = f.Filter("ab\x02x", 4, true, out);
  EXPECT_TRUE(seen.hot_key);
  EXPECT_EQ(seen.read, 3u);
  EXPECT_EQ(out, "ab");
  out.clear();
  seen = f.Filter("\x1b[200~\x02\x1b[201~", 13, true, out);
  EXPECT_FALSE(seen.hot_key);
  EXPECT_EQ(out, "\x1b[200~\x02\x1b[201~");
  // Off, the key passes to the shell.
  out.clear();
  EXPECT_FALSE(f.Filter("\x02", 1, false, out).hot_key);
  EXPECT_EQ(out, "\x02");
}

// The terminal's terminfo entry adds its own form of a function key alone.
TEST(HotKeyFilter, AChosenFunctionKeyTakesTheTerminfoForm) {
  HotKeyFilter f;
  f.Choose(Named("f1"), "linux");
  std::string out;
  EXPECT_TRUE(f.Filter("\x1b[[A", 4, true, out).hot_key);
  HotKeyFilter g;
  g.Choose(Named("f7"), "vt220");
  EXPECT_TRUE(g.Filter("\x1b[18~", 5, true, out).hot_key);
}

}  // namespace
}  // namespace vorlent
