// The input stage: keys typed ahead of a pop-up's end reach the shell in order, after the
// pasted keys when the pop-up pasted, and keys typed while a paste is fed wait behind it.
#include "platform/host/input_stage.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pc/machine.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_pc.h"

namespace vorlent {
namespace {

class InputStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(caps_.Load("xterm-256color"));
    pc_ = std::make_unique<TerminalPc>(caps_, -1);
    input_ = std::make_unique<InputStage>("xterm-256color", true);
  }
  // The activation reads one byte of the PC's key queue.
  uint8_t ReadKeyByte() {
    Registers r;
    r.ax = 0x0800;
    pc_->Interrupt(0x21, r);
    return r.al();
  }
  // Everything the next ticks feed to the shell.
  std::string Feed() {
    std::string out;
    for (int i = 0; i < 20 && input_->feeding(); ++i) input_->TakeForTick(out);
    return out;
  }
  TerminalCaps caps_;
  std::unique_ptr<TerminalPc> pc_;
  std::unique_ptr<InputStage> input_;
  InputStage::Time now_{};
};

TEST_F(InputStageTest, WhatTheActivationDidNotReadGoesToTheShell) {
  struct Case {
    const char* name;
    std::string typed;
    int read;  // key bytes the activation took
    std::string to_shell;
  };
  const Case cases[] = {
      {"a letter closes it, the rest of the read follows", "ehello", 1, "hello"},
      {"an extended key closes it", "\x1b[Bls -l\r", 2, "ls -l\r"},
      {"everything read", "ab", 2, ""},
      {"nothing read", "xy", 0, "xy"},
      {"a key still partial at the end", "q\x1b[", 1, "\x1b["},
      {"UTF-8 after the closing key", "e\xc3\xa9t\xc3\xa9", 1, "\xc3\xa9t\xc3\xa9"},
  };
  for (const Case& c : cases) {
    input_->BeginPopup();
    pc_->BeginPopup(nullptr, 0, 0, 0, 0, 0, true);
    input_->ToPopup(c.typed.data(), c.typed.size(), *pc_, now_);
    for (int i = 0; i < c.read; ++i) ReadKeyByte();
    input_->EndPopup(pc_->UnreadKeyBytes());
    pc_->EndPopup();
    EXPECT_EQ(Feed(), c.to_shell) << c.name;
  }
}

TEST_F(InputStageTest, TypeAheadComesAfterThePastedKeys) {
  input_->BeginPopup();
  pc_->BeginPopup(nullptr, 0, 0, 0, 0, 0, true);
  input_->ToPopup("\rnext", 5, *pc_, now_);
  ReadKeyByte();  // Enter pastes the field
  ASSERT_EQ(input_->paste().Stuff("Smith", 5, 0), 0);
  input_->EndPopup(pc_->UnreadKeyBytes());
  pc_->EndPopup();

  // Typed while the paste is fed: behind it too, in order.
  std::string now;
  EXPECT_FALSE(input_->ToShell(" more", 5, true, now));
  EXPECT_EQ(now, "");
  EXPECT_EQ(Feed(), "Smithnext more");
  // With nothing waiting, keys go straight through.
  EXPECT_FALSE(input_->ToShell("x", 1, true, now));
  EXPECT_EQ(now, "x");
}

TEST_F(InputStageTest, CtrlCCutsThePasteAndSendsWhatWaited) {
  ASSERT_EQ(input_->paste().Stuff("0123456789012345678901234567890123456789", 40, 0), 0);
  std::string out;
  input_->TakeForTick(out);
  EXPECT_EQ(out.substr(0, 1), "0");
  ASSERT_TRUE(input_->feeding());
  out.clear();
  input_->ToShell("ab", 2, true, out);
  EXPECT_EQ(out, "");
  input_->ToShell("\x03", 1, true, out);
  EXPECT_EQ(out, "ab\x03");
  EXPECT_FALSE(input_->feeding());
}

TEST_F(InputStageTest, TheHotKeyIsTakenOutOnItsWayToTheShell) {
  std::string out;
  EXPECT_TRUE(input_->ToShell("a\x1bR", 3, true, out));
  EXPECT_EQ(out, "a");
  EXPECT_FALSE(input_->keys_ahead());
  out.clear();
  EXPECT_FALSE(input_->ToShell("a\x1bRb", 4, false, out));
  EXPECT_EQ(out, "a\x1bRb");
}

// The keys after the hot key in its read, and those typed before the pop-up comes, are the
// pop-up's first keys, in order; none reaches the shell.
TEST_F(InputStageTest, KeysAfterTheHotKeyInItsReadAreThePopupsFirstKeys) {
  struct Case {
    const char* name;
    std::string hot_key;
  } cases[] = {{"ESC R", "\x1bR"}, {"CSI u", "\x1b[82;4u"}, {"modifyOtherKeys", "\x1b[27;4;82~"}};
  for (const Case& c : cases) {
    std::string out;
    std::string burst = "ls" + c.hot_key + "\x1b[F\x1b[B\x1b[Bp";
    EXPECT_TRUE(input_->ToShell(burst.data(), burst.size(), true, out)) << c.name;
    input_->KeepForPopup("q", 1);
    EXPECT_EQ(out, "ls") << c.name;
    input_->BeginPopup();
    pc_->BeginPopup(nullptr, 0, 0, 0, 0, 0, true);
    input_->KeysAheadToPopup(*pc_, now_);
    EXPECT_FALSE(input_->keys_ahead()) << c.name;
    ASSERT_EQ(pc_->UnreadKeyBytes(), 8) << c.name;
    const uint8_t expected[] = {0, 0x4F, 0, 0x50, 0, 0x50, 'p', 'q'};  // End, Down, Down
    for (uint8_t byte : expected) EXPECT_EQ(ReadKeyByte(), byte) << c.name;
    input_->EndPopup(pc_->UnreadKeyBytes());
    pc_->EndPopup();
    EXPECT_EQ(Feed(), "") << c.name;
  }
}

// When the pop-up does not come, the keys that waited for it go to the shell as typed, a
// further hot key among them taken out again.
TEST_F(InputStageTest, KeysAheadOfAPopupThatDoesNotComeGoToTheShell) {
  std::string out;
  EXPECT_TRUE(input_->ToShell("a\x1bRbc", 5, true, out));
  input_->KeepForPopup("d\x1bRe", 4);
  EXPECT_EQ(out, "a");
  EXPECT_TRUE(input_->KeysAheadToShell(true, out));
  EXPECT_EQ(out, "abcd");
  EXPECT_TRUE(input_->keys_ahead());
  EXPECT_FALSE(input_->KeysAheadToShell(true, out));
  EXPECT_EQ(out, "abcde");
  EXPECT_FALSE(input_->keys_ahead());
}

}  // namespace
}  // namespace vorlent
