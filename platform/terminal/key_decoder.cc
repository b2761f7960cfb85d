// Cutting the terminal's bytes into keys. This decoder is our own, over terminfo, and not a
// guard in front of libtermkey: libtermkey (no longer maintained) crashed on well-formed
// control sequences with an intermediate byte (ESC [ ! A), and already needed three repairs
// in front of it (SGR mouse reports, rxvt's extended key names, Esc before Esc). A guard
// would have to parse every sequence just as fully as a decoder does, and would still trust
// the library's own parser with the rest; decoding here keeps all of it in code we test and
// fuzz, with nothing allocated while keys are read.
//
// The stream is read byte by byte. Plain bytes are characters (UTF-8 or single bytes). From
// an Esc on, bytes are held until they are known: one of the terminal's terminfo sequences,
// a complete CSI or SS3 sequence (read by its grammar), Esc with a character (that character
// with Alt), or broken off by a byte that cannot belong to a sequence, which is then read
// afresh. Esc before Esc: the first is a key of its own, unless the second begins a key
// sequence (the terminal's way of sending that key with Alt).
#include "platform/terminal/key_decoder.h"

#include <cstring>

namespace vorlent {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr int kTerminfoPrefix = -1;
constexpr int kTerminfoNone = -2;

enum class Scan {
  kIncomplete,  // may still become a sequence
  kComplete,    // a whole CSI or SS3 sequence of `used` bytes
  kBroken,      // byte `used` cannot continue it
  kAlt,         // Esc with a character: the Esc stands for Alt
};

bool IsFinal(uint8_t c) {
  return c >= 0x40 && c <= 0x7E;
}

// What the held bytes (an Esc and what followed it) are by the grammar of control sequences.
Scan ScanSequence(const uint8_t* s, size_t n, size_t* used) {
  if (n < 2) return Scan::kIncomplete;
  if (s[1] == '[') {
    // The Linux console's function keys: ESC [ [ letter.
    if (n >= 3 && s[2] == '[') {
      if (n == 3) return Scan::kIncomplete;
      *used = IsFinal(s[3]) ? 4 : 3;
      return IsFinal(s[3]) ? Scan::kComplete : Scan::kBroken;
    }
    for (size_t i = 2; i < n; ++i) {
      if (s[i] >= 0x20 && s[i] <= 0x3F) continue;  // parameter and intermediate bytes
      *used = IsFinal(s[i]) ? i + 1 : i;
      return IsFinal(s[i]) ? Scan::kComplete : Scan::kBroken;
    }
    return Scan::kIncomplete;
  }
  if (s[1] == 'O') {
    for (size_t i = 2; i < n; ++i) {
      if (s[i] >= '0' && s[i] <= ';') continue;  // a modifier, as old xterms send it
      *used = IsFinal(s[i]) ? i + 1 : i;
      return IsFinal(s[i]) ? Scan::kComplete : Scan::kBroken;
    }
    return Scan::kIncomplete;
  }
  *used = 1;
  return Scan::kAlt;
}

}  // namespace

KeyDecoder::KeyDecoder(const char* term, bool utf8) : utf8_(utf8) {
  terminfo_count_ = keys::ReadTerminfoKeys(term, terminfo_);
}

void KeyDecoder::Reset() {
  held_length_ = 0;
  skipping_ = esc_before_ = alt_next_ = false;
  mouse_bytes_left_ = utf8_left_ = 0;
  first_key_ = key_count_ = 0;
}

void KeyDecoder::Push(const char* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) Byte(static_cast<uint8_t>(bytes[i]));
}

bool KeyDecoder::pending() const {
  return held_length_ > 0 || skipping_ || utf8_left_ > 0 || mouse_bytes_left_ > 0;
}

bool KeyDecoder::Next(int16_t* key, bool force) {
  if (key_count_ == 0 && force && pending()) {
    Resolve(true);
    // A character or a mouse report cut short is dropped.
    utf8_left_ = mouse_bytes_left_ = 0;
    alt_next_ = false;
  }
  if (key_count_ == 0) return false;
  *key = keys_[first_key_];
  first_key_ = (first_key_ + 1) % kMaxKeys;
  --key_count_;
  return true;
}

void KeyDecoder::Emit(int key) {
  if (key <= 0) return;
  if (key_count_ == kMaxKeys) {  // nobody read them: the oldest go
    first_key_ = (first_key_ + 1) % kMaxKeys;
    --key_count_;
  }
  keys_[(first_key_ + key_count_) % kMaxKeys] = static_cast<int16_t>(key);
  ++key_count_;
}

void KeyDecoder::Byte(uint8_t b) {
  if (mouse_bytes_left_ > 0) {
    --mouse_bytes_left_;
    return;
  }
  if (b == kEsc) {
    EscByte();
  } else if (skipping_) {
    SkipLongSequence(b);
  } else if (held_length_ == 0) {
    Plain(b);
  } else {
    held_[held_length_++] = b;
    Resolve(false);
  }
}

void KeyDecoder::EscByte() {
  if (held_length_ == 1) {
    // Esc after Esc: the first stands alone unless this one begins a key sequence.
    if (esc_before_) Emit(27);
    esc_before_ = true;
    return;
  }
  // A new sequence begins: what was held can grow no more.
  if (held_length_ > 0 || skipping_) Resolve(true);
  utf8_left_ = 0;
  alt_next_ = false;
  held_[0] = kEsc;
  held_length_ = 1;
}

void KeyDecoder::Resolve(bool force) {
  if (skipping_) {
    if (force) {
      skipping_ = false;
      SequenceKey(keys::kNoKey);
    }
    return;
  }
  if (held_length_ == 0) return;
  if (held_length_ == 1) {
    // A lone Esc is the Esc key once no more comes.
    if (!force) return;
    held_length_ = 0;
    SequenceKey(keys::kNoKey);
    Emit(27);
    return;
  }
  int match = MatchTerminfo();
  if (match >= 0) {
    held_length_ = 0;
    SequenceKey(terminfo_[match].key);
    return;
  }
  if (match == kTerminfoPrefix && !force) return;
  size_t used = held_length_;
  switch (ScanSequence(held_, held_length_, &used)) {
    case Scan::kIncomplete:
      if (!force) {
        if (held_length_ == kMaxHeld) skipping_ = true;  // no key is this long
        if (skipping_) held_length_ = 0;
        return;
      }
      SequenceKey(keys::kNoKey);  // cut short: no key
      break;
    case Scan::kComplete: {
      int mouse_bytes = 0;
      int key =
          held_[1] == '[' ? keys::CsiKey(held_, used, &mouse_bytes) : keys::Ss3Key(held_, used);
      mouse_bytes_left_ = mouse_bytes;
      SequenceKey(key);
      break;
    }
    case Scan::kBroken:
      SequenceKey(keys::kNoKey);
      break;
    case Scan::kAlt:
      SequenceKey(keys::kNoKey);
      alt_next_ = true;
      break;
  }
  Replay(used);
}

void KeyDecoder::Replay(size_t used) {
  uint8_t rest[kMaxHeld];
  size_t count = held_length_ - used;
  std::memcpy(rest, held_ + used, count);
  held_length_ = 0;
  // None of them is an Esc (an Esc always starts anew), so each is read as plain input.
  for (size_t i = 0; i < count; ++i) Byte(rest[i]);
}

void KeyDecoder::SkipLongSequence(uint8_t b) {
  if (b >= 0x20 && b <= 0x3F) return;
  skipping_ = false;
  SequenceKey(keys::kNoKey);
  if (!IsFinal(b)) Byte(b);  // broken off: the byte is input of its own
}

void KeyDecoder::SequenceKey(int key) {
  if (key > 0) {
    esc_before_ = false;  // the Esc before was Alt with this key
    Emit(key);
    return;
  }
  if (esc_before_) {
    esc_before_ = false;
    Emit(27);
  }
}

void KeyDecoder::Plain(uint8_t b) {
  if (utf8_ && (b >= 0x80 || utf8_left_ > 0)) {
    Utf8Byte(b);
    return;
  }
  // Single bytes are ISO 8859-1, whose code points are the bytes themselves.
  Emit(keys::CharacterKey(b, alt_next_ ? keys::kAlt : 0));
  alt_next_ = false;
}

void KeyDecoder::Utf8Byte(uint8_t b) {
  if (utf8_left_ > 0) {
    if ((b & 0xC0) != 0x80) {
      // Broken off: the character is dropped and the byte read afresh.
      utf8_left_ = 0;
      alt_next_ = false;
      Plain(b);
      return;
    }
    utf8_code_ = (utf8_code_ << 6) | (b & 0x3F);
    if (--utf8_left_ > 0) return;
    bool valid = utf8_code_ >= utf8_least_ && utf8_code_ <= 0x10FFFF &&
                 !(utf8_code_ >= 0xD800 && utf8_code_ <= 0xDFFF);
    if (valid) Emit(keys::CharacterKey(utf8_code_, alt_next_ ? keys::kAlt : 0));
    alt_next_ = false;
    return;
  }
  if (b >= 0xC2 && b <= 0xDF) {
    utf8_left_ = 1;
    utf8_code_ = b & 0x1F;
    utf8_least_ = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    utf8_left_ = 2;
    utf8_code_ = b & 0x0F;
    utf8_least_ = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    utf8_left_ = 3;
    utf8_code_ = b & 0x07;
    utf8_least_ = 0x10000;
  } else {
    alt_next_ = false;  // a continuation byte alone, or no UTF-8 at all: dropped
  }
}

int KeyDecoder::MatchTerminfo() const {
  bool prefix = false;
  for (int i = 0; i < terminfo_count_; ++i) {
    const keys::TerminfoKey& k = terminfo_[i];
    if (held_length_ > k.length || std::memcmp(held_, k.sequence, held_length_) != 0) continue;
    if (held_length_ == k.length) return i;
    prefix = true;
  }
  return prefix ? kTerminfoPrefix : kTerminfoNone;
}

}  // namespace vorlent
