// What a complete key sequence from a terminal means, as a PC key code: the character for an
// ordinary key, 256 + scan code for an extended key, or kNoKey for a sequence that is no key
// the PC has (mouse reports, terminal answers, Alt with a letter, anything unknown). The key
// decoder cuts the byte stream into these sequences; this file knows what they stand for.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlent::keys {

constexpr int kNoKey = -1;

// Modifier bits as xterm numbers them (its modifier parameter less one).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;

// The number n of F1..F12's CSI n ~, in order (the numbering skips 16 and 22).
constexpr long kFunctionTildeNumbers[12] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};

// The PC key code of F`number` (1..12) pressed alone.
int FunctionKey(int number);

// A character typed with `modifiers`: Ctrl with a letter gives its control code, Alt with a
// character gives no key (a PC has no Alt characters), Backspace, Tab, Enter and Esc stay
// keys whatever the modifiers. Characters outside code page 437 give no key.
int CharacterKey(char32_t code_point, int modifiers);

// `sequence` is a whole control sequence, ESC [ ... final byte. Sets *mouse_bytes to the
// number of raw bytes that follow it as part of the same report (an X10 mouse report).
int CsiKey(const uint8_t* sequence, size_t length, int* mouse_bytes);

// `sequence` is a whole SS3 sequence, ESC O [digits] final byte.
int Ss3Key(const uint8_t* sequence, size_t length);

// The keys a terminfo entry names: each escape sequence with the PC key code it gives.
struct TerminfoKey {
  uint8_t sequence[15];
  uint8_t length;
  int16_t key;
};
constexpr int kMaxTerminfoKeys = 56;

// Reads the key sequences of `term`'s entry (its extended capabilities too: rxvt names its
// Ctrl keys only there) into `keys`, and returns how many there are; none without an entry.
// Only escape sequences are kept, and none that is the start of another.
int ReadTerminfoKeys(const char* term, TerminfoKey* keys);

}  // namespace vorlent::keys
