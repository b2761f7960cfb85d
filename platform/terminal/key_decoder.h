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

  TermKey* tk_ = nullptr;
  bool pending_ = false;
  // Mouse reports in the SGR form (ESC [ < ... M) are taken out before libtermkey sees them:
  // it reads only part of them and would hand the rest on as typed characters.
  int mouse_state_ = 0;  // 0 none, 1 after ESC, 2 after ESC [, 3 inside the report
};

}  // namespace vorlent
