// Keys from the terminal's byte stream, decoded by libtermkey with the terminal's own key
// sequences (terminfo and the CSI/SS3 forms, so both arrow-key encodings), and given as the
// PC's key codes: the character for an ordinary key, 256 + scan code for an extended key.
// Mouse reports and other terminal answers are dropped.
#pragma once

#include <cstddef>
#include <cstdint>

struct TermKey;

namespace vorlent {

class KeyDecoder {
 public:
  // `term`: the terminal type whose key sequences are known (TERM when null). `utf8`: the
  // terminal sends UTF-8; otherwise single bytes.
  KeyDecoder(const char* term, bool utf8);
  ~KeyDecoder();
  KeyDecoder(const KeyDecoder&) = delete;
  KeyDecoder& operator=(const KeyDecoder&) = delete;

  void Push(const char* bytes, size_t length);
  // The next complete key: true with *key set. False when there is none; a partial sequence
  // (a lone Esc so far) then waits for more bytes unless `force` takes it as it stands.
  bool Next(int16_t* key, bool force = false);
  // True when bytes wait that may still become a longer sequence.
  bool pending() const { return pending_; }
  // How long to wait for the rest of a partial sequence before forcing it, in milliseconds.
  int wait_milliseconds() const;

 private:
  void Feed(const char* bytes, size_t length);
  void LoadModifiedKeys(const char* term);
  // What the held bytes are: a prefix of something we look for (-1), the start of a mouse
  // report (-2), the whole of modified key `i` (i), or nothing of ours (-3).
  int Match() const;
  void FeedHeld();
  void FeedEscBefore(bool as_key);

  TermKey* tk_ = nullptr;
  bool pending_ = false;

  // Before libtermkey sees the bytes, two things are taken out of them. Mouse reports in the
  // SGR form (ESC [ < ... M): libtermkey reads only part of them and would hand the rest on as
  // typed characters. And the modified keys that the terminfo entry names only in its extended
  // capabilities (rxvt's Ctrl+Left is ESC O d), which libtermkey does not read: they are
  // handed on in the form libtermkey knows (CSI 1;5D).
  struct ModifiedKey {
    char sequence[16];
    uint8_t length;
    const char* replacement;
  };
  static constexpr int kMaxModifiedKeys = 10;
  ModifiedKey modified_[kMaxModifiedKeys] = {};
  int modified_count_ = 0;
  char held_[16] = {};
  size_t held_length_ = 0;  // bytes from an ESC on that may still be one of ours
  bool in_mouse_report_ = false;
  bool esc_before_ = false;  // a lone Esc came just before the held bytes, not handed on yet
};

}  // namespace vorlent
