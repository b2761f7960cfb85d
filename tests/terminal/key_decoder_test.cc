// Keys as terminals send them, through a real pseudo-terminal, decoded into PC key codes.
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/terminal/raw_pty.h"

namespace vorlent {
namespace {

// Checks how the decoder turns a terminal's bytes into PC key codes: characters come out as code
// page 437 bytes, extended keys as 256 plus the scan code, so Up (72) is 328. Push puts bytes in,
// and Next hands out keys until it returns false. An unfinished sequence stays in the decoder
// between calls; passing true to Next says that the wait for more is over. Decode sends its bytes
// through a pseudo-terminal first and leaves the decoder with the caller, who can go on to examine
// pending input.
std::vector<int> Decode(KeyDecoder& decoder, const std::string& bytes) {
  testing::RawPty pty;
  std::string arrived = pty.ThroughMaster(bytes);
  decoder.Push(arrived.data(), arrived.size());
  std::vector<int> keys;
  int16_t key;
  while (decoder.Next(&key)) keys.push_back(key);
  return keys;
}

TEST(KeyDecoder, TerminalSequencesBecomePcKeyCodes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"Up, both cursor-key modes", "\x1b[A\x1bOA", {328, 328}},
      {"Down Left Right", "\x1b[B\x1b[D\x1bOC", {336, 331, 333}},
      {"arrows, Home and End as CSI",
       "\x1b[A\x1b[B\x1b[D\x1b[C\x1b[H\x1b[F",
       {328, 336, 331, 333, 327, 335}},
      {"arrows, Home and End as SS3 (application cursor keys)",
       "\x1bOA\x1bOB\x1bOD\x1bOC\x1bOH\x1bOF",
       {328, 336, 331, 333, 327, 335}},
      {"Home End, three encodings", "\x1b[H\x1bOF\x1b[1~\x1b[4~", {327, 335, 327, 335}},
      {"PgUp PgDn Ins Del", "\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {329, 337, 338, 339}},
      {"Ctrl+Left Ctrl+Right", "\x1b[1;5D\x1b[1;5C", {371, 372}},
      {"Ctrl+End Ctrl+Home", "\x1b[1;5F\x1b[1;5H", {373, 375}},
      {"Shift+Left Shift+Right are the keypad digits", "\x1b[1;2D\x1b[1;2C", {'4', '6'}},
      {"Backspace as DEL and as ^H", "\x7f\x08", {8, 8}},
      {"Enter, Tab, letters, Ctrl+C", "\rxY\t\x03", {13, 'x', 'Y', 9, 3}},
      {"code page 437 letters from UTF-8", "\xC3\xA9\xC3\x9F", {0x82, 0xE1}},
      {"a character the PC lacks is dropped",
       "\xE2\x82\xAC"
       "a",
       {'a'}},
      {"function keys", "\x1bOP\x1b[24~", {256 + 59, 256 + 134}},
      {"mouse reports are ignored", "\x1b[M !!q\x1b[<0;12;5Mw\x1b[<0;12;5mz", {'q', 'w', 'z'}},
      {"Alt with a letter is no key", "\x1bRk", {'k'}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh decoder, so that a sequence left unfinished by one cannot swallow the
    // start of the next.
    KeyDecoder decoder("xterm-256color", true);
    EXPECT_EQ(Decode(decoder, c.bytes), c.keys) << c.name;
  }
}

TEST(KeyDecoder, ALoneEscIsEscOnceItsWaitIsOver) {
  KeyDecoder decoder("xterm-256color", true);
  // Esc may be the first byte of a longer sequence, so a plain Next holds it back and the decoder
  // reports a wait.
  EXPECT_TRUE(Decode(decoder, "\x1b").empty());
  EXPECT_TRUE(decoder.pending());
  EXPECT_GT(decoder.wait_milliseconds(), 0);
  int16_t key = 0;
  // Passing true ends the wait: the held byte can no longer grow into a sequence and becomes key
  // 27.
  ASSERT_TRUE(decoder.Next(&key, true));
  EXPECT_EQ(key, 27);
  EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoder, TheLinuxConsolesOwnSequences) {
  KeyDecoder decoder("linux", true);
  // F1 is ESC [ [ A here. Read as an ordinary sequence, it would end at the second bracket and
  // leave a typed A.
  EXPECT_EQ(Decode(decoder, "\x1b[1~\x1b[4~\x1b[[A\x1b[A"),
            (std::vector<int>{327, 335, 256 + 59, 328}));
}

TEST(KeyDecoder, RxvtsModifiedKeysFromTheExtendedEntry) {
  // rxvt names its Ctrl keys only in extended capabilities (kLFT5 and the rest); without
  // them Ctrl+Left came out as a typed 'd'.
  KeyDecoder decoder("rxvt-unicode", true);
  // Case tells the keys apart: ESC O d is Ctrl+Left (371), while ESC O D is plain Left (331).
  EXPECT_EQ(Decode(decoder, "\x1bOd\x1bOc\x1b[7^\x1b[8^\x1b[d\x1b[c\x1b[7~\x1bOA"),
            (std::vector<int>{371, 372, 375, 373, '4', '6', 327, 328}));
}

TEST(KeyDecoder, SequencesSplitAcrossReadsByteByByte) {
  const std::string bytes = "\x1bOd\x1b[<0;3;4Mx\x1b[1;5D\x1b[A\xC3\xA9";
  KeyDecoder decoder("rxvt-unicode", true);
  std::vector<int> keys;
  int16_t key;
  // Next runs after every single byte, so it must return false inside a sequence: ESC and O give
  // nothing yet, and d then completes 371.
  for (char b : bytes) {
    decoder.Push(&b, 1);
    while (decoder.Next(&key)) keys.push_back(key);
  }
  EXPECT_EQ(keys, (std::vector<int>{371, 'x', 371, 328, 0x82}));
  EXPECT_FALSE(decoder.pending());
}

// ESC ESC q yields a single 27, because the second Esc joins the q as Alt+q, which is no key.
// Before a cursor key both Escs are absorbed and just the arrow remains.
TEST(KeyDecoder, EscKeysInARowAreEachAnEsc) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"two", "\x1b\x1b", {27, 27}},
      {"four", "\x1b\x1b\x1b\x1b", {27, 27, 27, 27}},
      {"Esc before a mouse report", "\x1b\x1b[<0;1;1Mq", {27, 'q'}},
      {"Esc before a cursor key is that key with Alt", "\x1b\x1b[A\x1b\x1bOB", {328, 336}},
      {"Esc before a letter", "\x1b\x1bq", {27}},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder("xterm-256color", true);
    std::vector<int> keys = Decode(decoder, c.bytes);
    int16_t key;
    while (decoder.Next(&key, true)) keys.push_back(key);  // the wait for more is over
    EXPECT_EQ(keys, c.keys) << c.name;
  }
}

// How much is dropped depends on the form. An X10 mouse report takes exactly three bytes after ESC
// [ M, even if they are Escs, while a control byte inside other sequences cuts them short and
// still counts as a key. In the CSI u form modifier 5 is Ctrl, so 97;5 gives 1, and 2 is Shift, so
// 114;2 gives R.
TEST(KeyDecoder, SequencesNoKeyboardSendsAreDroppedAndWhatFollowsIsRead) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"intermediate bytes", "\x1b[!A\x1b[$A\x1b[ q\x1b[1;2$Ax", {'x'}},
      {"a byte no sequence holds: the sequence goes, the rest is read", "\x1b[\xbd&", {'&'}},
      {"a control byte inside a sequence is a key of its own", "\x1b[1;\x03\x1b[A", {3, 328}},
      {"Esc inside a sequence starts a new one", "\x1b[12\x1b[B\x1bO\x1bOC", {336, 333}},
      {"a sequence longer than any key is skipped",
       "\x1b[" + std::string(300, '1') + "Ay\x1b[" + std::string(300, ';') + "\x03",
       {'y', 3}},
      {"terminal answers: cursor position, device attributes, focus",
       "\x1b[12;40R\x1b[1;1R\x1b[?62;22c\x1b[I\x1b[Oz",
       {'z'}},
      {"an X10 mouse report's three raw bytes", "\x1b[M\x1b\x1b\x1bq", {'q'}},
      {"broken UTF-8", "\xc3(\xe2\x82\xff\xed\xa0\x80\xc0\xaf\xf4\x90\x80\x80k", {'(', 'k'}},
      {"huge numbers",
       "\x1b[99999999999999999999;99999999999999999999u\x1b[1;99999999999Dv",
       {'v'}},
      {"CSI u and modifyOtherKeys", "\x1b[97;5u\x1b[27;5;98~\x1b[13u\x1b[114;2u", {1, 2, 13, 'R'}},
      {"a key release is no key", "\x1b[97;1:3u\x1b[1;1:3A\x1b[1;1:1B", {336}},
      {"Shift+Tab, keypad in application mode",
       "\x1b[Z\x1bOp\x1bOy\x1bOk\x1bOM",
       {271, '0', '9', '+', 13}},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder("xterm-256color", true);
    std::vector<int> keys;
    decoder.Push(c.bytes.data(), c.bytes.size());
    int16_t key;
    while (decoder.Next(&key, true)) keys.push_back(key);
    EXPECT_EQ(keys, c.keys) << c.name;
    // Nothing may stay held once the wait is over, or it would merge with the next key typed.
    EXPECT_FALSE(decoder.pending()) << c.name;
  }
}

TEST(KeyDecoder, SingleByteTerminalsSendLatin1) {
  // With false each high byte is a character by itself: E9h is é, code 82h. In UTF-8 it would
  // start a three-byte character and wait for the rest.
  KeyDecoder decoder("xterm-256color", false);
  std::vector<int> keys = Decode(decoder,
                                 "\xe9\xdf"
                                 "a\x1b[A");
  EXPECT_EQ(keys, (std::vector<int>{0x82, 0xE1, 'a', 328}));
}

TEST(KeyDecoder, WithoutATerminfoEntryTheCommonSequencesStillWork) {
  // An unknown terminal name must still leave a usable keyboard: arrows, Ctrl+Left, PgUp and F1
  // are recognised without an entry.
  KeyDecoder decoder("no-such-terminal-type", true);
  EXPECT_EQ(Decode(decoder, "\x1b[A\x1bOB\x1b[1;5D\x1b[5~\x1bOPq"),
            (std::vector<int>{328, 336, 371, 329, 256 + 59, 'q'}));
}

}  // namespace
}  // namespace vorlent
