// Keys from the terminal's byte stream, given as the PC's key codes: the character for an
// ordinary key, 256 + scan code for an extended key. The terminal's own key sequences come
// from its terminfo entry; the CSI and SS3 forms terminals send (both cursor-key modes, with
// modifiers) are read by their grammar. Mouse reports, terminal answers and keys the PC lacks
// are dropped. Any byte stream is safe: a malformed sequence is dropped, never more than one
// sequence is held, and nothing is allocated once the decoder is made.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/terminal/key_decoder_sequences.h"

namespace vorlent {

class KeyDecoder {
 public:
  // `term`: the terminal type whose key sequences are known (TERM when null). `utf8`: the
  // terminal sends UTF-8; otherwise single bytes (ISO 8859-1).
  KeyDecoder(const char* term, bool utf8);
  KeyDecoder(const KeyDecoder&) = delete;
  KeyDecoder& operator=(const KeyDecoder&) = delete;

  void Push(const char* bytes, size_t length);
  // The next complete key: true with *key set. False when there is none; a partial sequence
  // (a lone Esc so far) then waits for more bytes unless `force` takes it as it stands.
  bool Next(int16_t* key, bool force = false);
  // True when bytes wait that may still become a longer sequence.
  bool pending() const;
  // How long to wait for the rest of a partial sequence before forcing it, in milliseconds.
  int wait_milliseconds() const { return kWaitMilliseconds; }
  // Forgets the bytes and keys not read yet; the terminal's key sequences stay known.
  void Reset();

 private:
  static constexpr int kWaitMilliseconds = 50;
  // More keys than one read of the terminal can hold; beyond it the oldest go.
  static constexpr int kMaxKeys = 4096;
  // Longer control sequences are never keys: past this they are skipped unread.
  static constexpr size_t kMaxHeld = 32;

  void Byte(uint8_t b);
  void EscByte();
  void Plain(uint8_t b);
  void Utf8Byte(uint8_t b);
  void SkipLongSequence(uint8_t b);
  // Decides what the held bytes are, once they can be told; `force` when no more will come.
  void Resolve(bool force);
  // The bytes held from `used` on go through the decoder again.
  void Replay(size_t used);
  // A sequence ended: its key, or none; an Esc before it stands alone when it is no key.
  void SequenceKey(int key);
  void Emit(int key);
  int MatchTerminfo() const;

  bool utf8_;
  keys::TerminfoKey terminfo_[keys::kMaxTerminfoKeys] = {};
  int terminfo_count_ = 0;

  uint8_t held_[kMaxHeld] = {};
  size_t held_length_ = 0;    // bytes from an Esc on, not yet told apart
  bool skipping_ = false;     // inside a control sequence too long to hold
  bool esc_before_ = false;   // an Esc came just before the held one, not given yet
  bool alt_next_ = false;     // the next character was typed with Alt (Esc before it)
  int mouse_bytes_left_ = 0;  // raw bytes of an X10 mouse report still to come
  int utf8_left_ = 0;         // continuation bytes still to come
  char32_t utf8_code_ = 0;
  char32_t utf8_least_ = 0;  // the least code point of this length (shorter is overlong)

  int16_t keys_[kMaxKeys] = {};
  int first_key_ = 0;
  int key_count_ = 0;
};

}  // namespace vorlent
