// The keyboard-stuffing queue: its room, its answers and the keys it types.
#include "platform/host/stuff_queue.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace vorlent {
namespace {

std::string TypeAll(StuffQueue& q) {
  std::string typed;
  while (!q.empty()) q.TakeForTick(typed);
  return typed;
}

TEST(StuffQueue, QueuesUpTo78KeystrokesAndRefusesMore) {
  StuffQueue q(true);
  std::string text(78, 'x');
  EXPECT_EQ(q.Stuff(text.data(), 0, 0xFF02), 0xFFFF);
  EXPECT_EQ(q.Stuff(text.data(), 79, 0xFF02), 0xFFFF);
  EXPECT_EQ(q.Stuff(text.data(), 70, 0xFF02), 0);
  EXPECT_EQ(q.Stuff(text.data(), 9, 0xFF02), 0xFFFF);  // beyond the free room
  EXPECT_EQ(q.Stuff(text.data(), 8, 0xFF02), 0);
  EXPECT_EQ(TypeAll(q), text);
}

TEST(StuffQueue, FeedsAsManyKeysATickAsTheRateAllows) {
  struct Case {
    uint16_t flags;
    int per_tick;
  } cases[] = {{0xFF00, 1}, {0xFF01, 4}, {0xFF02, 15}};
  for (const Case& c : cases) {
    StuffQueue q(true);
    ASSERT_EQ(q.Stuff("abcdefghijklmnopqrstuvwxyz", 26, c.flags), 0);
    std::string typed;
    EXPECT_EQ(q.TakeForTick(typed), c.per_tick);
    EXPECT_EQ(typed.size(), static_cast<size_t>(c.per_tick));
  }
}

TEST(StuffQueue, TypesTextAsKeysAndNoControlCommands) {
  StuffQueue q(true);
  const char text[] = "M\x81ller\x1b[2J\x03\x00\t7\r\n";
  ASSERT_EQ(q.Stuff(text, sizeof text - 1, 0xFF02), 0);
  EXPECT_EQ(TypeAll(q), "M\xC3\xBCller[2J\t7\r");  // ü from code page 437, Esc and ^C not typed

  // A terminal that is not UTF-8 gets the locale's own byte for the letter, or, where its set
  // lacks it (the C locale's ASCII), the nearest ASCII letter; never the code page 437 byte.
  struct Locale {
    const char* name;
    std::string typed;
  } locales[] = {{"C", "Muller"}, {"en_US.ISO-8859-1", "M\xFCller"}};
  for (const Locale& l : locales) {
    std::string previous = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, l.name) == nullptr) continue;  // not installed here
    StuffQueue single_byte(false);
    std::setlocale(LC_CTYPE, previous.c_str());
    ASSERT_EQ(single_byte.Stuff("M\x81ller", 6, 0xFF02), 0);
    EXPECT_EQ(TypeAll(single_byte), l.typed) << l.name;
  }
}

TEST(StuffQueue, AReturnAndTheLineFeedBehindItAreOneEnter) {
  struct Case {
    const char* name;
    std::string text;
    uint16_t flags;
    std::string typed;
  } cases[] = {
      {"a paste", "Meier\r\n", 0xFF02, "Meier\r"},
      {"the line feed in the next tick", "abc\r\n", 0xFF00, "abc\r"},
      {"a line feed on its own is Ctrl+J", "a\nb", 0xFF02, "a\nb"},
      {"only the one right behind", "a\r\n\nb\r\r\n", 0xFF02, "a\r\nb\r\r"},
      {"not across a key that is not typed", "a\r\x1b\n", 0xFF02, "a\r\n"},
  };
  for (const Case& c : cases) {
    StuffQueue q(true);
    ASSERT_EQ(q.Stuff(c.text.data(), static_cast<int>(c.text.size()), c.flags), 0) << c.name;
    EXPECT_EQ(TypeAll(q), c.typed) << c.name;
  }
  // The line feed keeps its place: 76 keys and the pair fill the queue.
  StuffQueue q(true);
  std::string full(76, 'x');
  full += "\r\n";
  EXPECT_EQ(q.Stuff(full.data(), 78, 0xFF02), 0);
  EXPECT_EQ(q.Stuff("y", 1, 0xFF02), 0xFFFF);
  // A return fed last, then a line feed queued by a later paste: no longer one key.
  StuffQueue later(true);
  ASSERT_EQ(later.Stuff("a\r", 2, 0xFF02), 0);
  EXPECT_EQ(TypeAll(later), "a\r");
  ASSERT_EQ(later.Stuff("\n", 1, 0xFF02), 0);
  EXPECT_EQ(TypeAll(later), "\n");
}

// The user's paste options shorten a paste value (a text ending in CR LF) before it is queued;
// without them the paste is typed as it came, blanks and Enter included.
TEST(StuffQueue, PasteOptionsLeaveOutTrailingBlanksAndTheEnter) {
  struct Case {
    bool trim, enter;
    std::string text;
    std::string typed;
  } cases[] = {
      {false, true, "Smith   \r\n", "Smith   \r"},
      {true, true, "Smith   \r\n", "Smith\r"},
      {false, false, "Smith   \r\n", "Smith   "},
      {true, false, "Smith   \r\n", "Smith"},
      {true, true, "  lead  in  \r\n", "  lead  in\r"},
      {true, true, "    \r\n", "\r"},
      {true, true, "tab\t\r\n", "tab\t\r"},         // only blanks are trimmed
      {true, false, "no ending  ", "no ending  "},  // not a paste value: queued as it is
  };
  for (const Case& c : cases) {
    StuffQueue q(true);
    q.SetPasteOptions(c.trim, c.enter);
    ASSERT_EQ(q.Stuff(c.text.data(), static_cast<int>(c.text.size()), 0xFF02), 0) << c.text;
    EXPECT_EQ(TypeAll(q), c.typed) << c.trim << c.enter << " " << c.text;
  }
  // A blank value without the Enter types nothing, and is no failure.
  StuffQueue q(true);
  q.SetPasteOptions(true, false);
  EXPECT_EQ(q.Stuff("   \r\n", 5, 0xFF02), 0);
  EXPECT_TRUE(q.empty());
  // The room is counted for the keys that are typed.
  std::string long_value(76, 'x');
  long_value += "  \r\n";
  StuffQueue trimmed(true);
  trimmed.SetPasteOptions(true, true);
  EXPECT_EQ(trimmed.Stuff(long_value.data(), 80, 0xFF02), 0);
  EXPECT_EQ(TypeAll(trimmed), std::string(76, 'x') + "\r");
}

TEST(StuffQueue, CtrlCCutsAFeedShortAndTheNextRequestHearsOfItOnce) {
  StuffQueue q(true);
  ASSERT_EQ(q.Stuff("0123456789012345678901234567890", 31, 0xFF02), 0);
  std::string typed;
  q.TakeForTick(typed);
  q.CutShort();
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(q.Stuff("abc", 3, 0xFF02), 0xF0F0);
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(q.Stuff("abc", 3, 0xFF02), 0);

  StuffQueue idle(true);
  idle.CutShort();  // nothing was being fed: nothing to report
  EXPECT_EQ(idle.Stuff("a", 1, 0xFF02), 0);
}

}  // namespace
}  // namespace vorlent
