// Mapping libtermkey's keys to PC key codes. The scan codes are those of the PC keyboard:
// extended keys arrive from DOS as 0 followed by the scan code.
#include "platform/terminal/key_decoder.h"

#include <termkey.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/terminal/cp437.h"
#include "platform/terminal/terminal_caps.h"

namespace vorlent {
namespace {

constexpr int kExtended = 256;

struct SymKey {
  TermKeySym sym;
  int plain;  // scan code alone
  int ctrl;   // scan code with Ctrl, 0 for none
};

// Home, End and the rest, with their Ctrl forms. Find and Select are what some terminals
// (the Linux console, screen) call the Home and End keys of their keypad.
constexpr SymKey kSymKeys[] = {
    {TERMKEY_SYM_HOME, 71, 119},   {TERMKEY_SYM_FIND, 71, 119},     {TERMKEY_SYM_UP, 72, 141},
    {TERMKEY_SYM_PAGEUP, 73, 132}, {TERMKEY_SYM_LEFT, 75, 115},     {TERMKEY_SYM_BEGIN, 76, 143},
    {TERMKEY_SYM_RIGHT, 77, 116},  {TERMKEY_SYM_END, 79, 117},      {TERMKEY_SYM_SELECT, 79, 117},
    {TERMKEY_SYM_DOWN, 80, 145},   {TERMKEY_SYM_PAGEDOWN, 81, 118}, {TERMKEY_SYM_INSERT, 82, 146},
    {TERMKEY_SYM_DELETE, 83, 147},
};

// Function keys F1..F12: plain scan codes (F11 and F12 lie apart on the PC).
constexpr int kFunctionScan[12] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134};

int FromUnicode(const TermKeyKey& k) {
  long cp = k.code.codepoint;
  if (k.modifiers & TERMKEY_KEYMOD_CTRL) {
    if (cp >= 'a' && cp <= 'z') return static_cast<int>(cp - 'a' + 1);
    if (cp >= '@' && cp <= '_') return static_cast<int>(cp - '@');
    if (cp == ' ') return -1;  // Ctrl+Space: no character on a PC
  }
  if (cp > 0 && cp < 0x80) return static_cast<int>(cp);
  int code = UnicodeToCp437(static_cast<char32_t>(cp));
  return code > 0 ? code : -1;
}

int FromSym(const TermKeyKey& k) {
  bool ctrl = (k.modifiers & TERMKEY_KEYMOD_CTRL) != 0;
  bool shift = (k.modifiers & TERMKEY_KEYMOD_SHIFT) != 0;
  switch (k.code.sym) {
    case TERMKEY_SYM_BACKSPACE:
    case TERMKEY_SYM_DEL:
      return 8;
    case TERMKEY_SYM_TAB:
      return shift ? kExtended + 15 : 9;
    case TERMKEY_SYM_ENTER:
    case TERMKEY_SYM_KPENTER:
      return 13;
    case TERMKEY_SYM_ESCAPE:
      return 27;
    case TERMKEY_SYM_SPACE:
      return ' ';
    default:
      break;
  }
  // Shift with the keypad's arrows gives their digits, as with Num Lock on a PC keypad.
  if (shift && !ctrl && k.code.sym == TERMKEY_SYM_LEFT) return '4';
  if (shift && !ctrl && k.code.sym == TERMKEY_SYM_RIGHT) return '6';
  for (const SymKey& s : kSymKeys) {
    if (s.sym != k.code.sym) continue;
    if (ctrl) return s.ctrl ? kExtended + s.ctrl : -1;
    return kExtended + s.plain;
  }
  if (k.code.sym >= TERMKEY_SYM_KP0 && k.code.sym <= TERMKEY_SYM_KP9) {
    return '0' + (k.code.sym - TERMKEY_SYM_KP0);
  }
  switch (k.code.sym) {
    case TERMKEY_SYM_KPPLUS:
      return '+';
    case TERMKEY_SYM_KPMINUS:
      return '-';
    case TERMKEY_SYM_KPMULT:
      return '*';
    case TERMKEY_SYM_KPDIV:
      return '/';
    case TERMKEY_SYM_KPPERIOD:
      return '.';
    default:
      return -1;
  }
}

int PcKeyCode(const TermKeyKey& k) {
  switch (k.type) {
    case TERMKEY_TYPE_UNICODE:
      if (k.modifiers & TERMKEY_KEYMOD_ALT) return -1;  // Alt+letter: no character
      return FromUnicode(k);
    case TERMKEY_TYPE_KEYSYM:
      return FromSym(k);
    case TERMKEY_TYPE_FUNCTION:
      if (k.code.number >= 1 && k.code.number <= 12 && k.modifiers == 0) {
        return kExtended + kFunctionScan[k.code.number - 1];
      }
      return -1;
    default:
      return -1;  // mouse, position reports, mode reports, strings
  }
}

}  // namespace

KeyDecoder::KeyDecoder(const char* term, bool utf8) {
  int flags =
      TERMKEY_FLAG_NOTERMIOS | TERMKEY_FLAG_CTRLC | (utf8 ? TERMKEY_FLAG_UTF8 : TERMKEY_FLAG_RAW);
  tk_ = termkey_new_abstract(term != nullptr ? term : "xterm", flags);
  if (tk_ == nullptr) tk_ = termkey_new_abstract("vt100", flags);
  if (tk_ != nullptr) termkey_set_canonflags(tk_, TERMKEY_CANON_DELBS);
  LoadModifiedKeys(term != nullptr ? term : "xterm");
}

KeyDecoder::~KeyDecoder() {
  if (tk_ != nullptr) termkey_destroy(tk_);
}

void KeyDecoder::Push(const char* bytes, size_t length) {
  if (tk_ == nullptr) return;
  size_t start = 0;  // the first byte of a plain stretch not yet handed on
  for (size_t i = 0; i < length; ++i) {
    char b = bytes[i];
    if (in_mouse_report_) {
      start = i + 1;
      if (b >= 0x40 && b <= 0x7E) in_mouse_report_ = false;
      continue;
    }
    if (held_length_ == 0) {
      if (b == 0x1B) {
        Feed(bytes + start, i - start);
        held_[held_length_++] = b;
        start = i + 1;
      }
      continue;
    }
    start = i + 1;
    if (b == 0x1B) {
      // A new sequence begins: what was held goes on as it came. An Esc held alone waits to
      // see what follows the new one (see FeedHeld).
      if (held_length_ == 1) {
        FeedEscBefore(true);
        esc_before_ = true;
        held_length_ = 0;
      } else {
        FeedHeld();
      }
      held_[held_length_++] = b;
      continue;
    }
    held_[held_length_++] = b;
    int m = Match();
    if (m == -2) {
      FeedEscBefore(true);
      held_length_ = 0;
      in_mouse_report_ = true;
    } else if (m >= 0) {
      FeedEscBefore(false);
      held_length_ = 0;
      const char* r = modified_[m].replacement;
      Feed(r, std::strlen(r));
    } else if (m == -3 || held_length_ == sizeof held_) {
      FeedHeld();
    }
  }
  if (held_length_ == 0 && !in_mouse_report_) Feed(bytes + start, length - start);
}

int KeyDecoder::Match() const {
  static constexpr char kMouse[] = "\x1b[<";
  bool prefix = false;
  if (std::memcmp(held_, kMouse, std::min(held_length_, sizeof kMouse - 1)) == 0) {
    if (held_length_ == sizeof kMouse - 1) return -2;
    prefix = held_length_ < sizeof kMouse - 1;
  }
  for (int i = 0; i < modified_count_; ++i) {
    const ModifiedKey& k = modified_[i];
    if (held_length_ > k.length || std::memcmp(held_, k.sequence, held_length_) != 0) continue;
    if (held_length_ == k.length) return i;
    prefix = true;
  }
  return prefix ? -1 : -3;
}

void KeyDecoder::FeedEscBefore(bool as_key) {
  if (!esc_before_) return;
  esc_before_ = false;
  // As a key of its own it goes in a form that libtermkey cannot join to what follows.
  if (as_key) {
    Feed("\x1b[27u", 5);
  } else {
    Feed("\x1b", 1);
  }
}

void KeyDecoder::FeedHeld() {
  // Esc before a cursor-key sequence is that key with Alt (what a terminal sends for it);
  // before anything else, Escs in a row are each an Esc.
  FeedEscBefore(!(held_length_ >= 2 && (held_[1] == '[' || held_[1] == 'O')));
  Feed(held_, held_length_);
  held_length_ = 0;
}

void KeyDecoder::LoadModifiedKeys(const char* term) {
  // Extended terminfo names of Ctrl with the keys Vorlent knows, and the xterm form of each.
  static constexpr const char* kCaps[][2] = {
      {"kLFT5", "\x1b[1;5D"}, {"kRIT5", "\x1b[1;5C"}, {"kUP5", "\x1b[1;5A"},
      {"kDN5", "\x1b[1;5B"},  {"kHOM5", "\x1b[1;5H"}, {"kEND5", "\x1b[1;5F"},
      {"kPRV5", "\x1b[5;5~"}, {"kNXT5", "\x1b[6;5~"}, {"kIC5", "\x1b[2;5~"},
      {"kDC5", "\x1b[3;5~"},
  };
  static_assert(std::size(kCaps) <= kMaxModifiedKeys);
  const char* names[std::size(kCaps)];
  for (size_t i = 0; i < std::size(kCaps); ++i) names[i] = kCaps[i][0];
  std::string values[std::size(kCaps)];
  ReadTerminfoStrings(term, names, static_cast<int>(std::size(kCaps)), values);
  for (size_t i = 0; i < std::size(kCaps); ++i) {
    const std::string& v = values[i];
    // Only escape sequences; one of the xterm form itself needs no help.
    if (v.size() < 2 || v[0] != 0x1B || v.size() >= sizeof held_ || v == kCaps[i][1]) continue;
    ModifiedKey& k = modified_[modified_count_++];
    std::memcpy(k.sequence, v.data(), v.size());
    k.length = static_cast<uint8_t>(v.size());
    k.replacement = kCaps[i][1];
  }
}

void KeyDecoder::Feed(const char* bytes, size_t length) {
  while (length > 0) {
    size_t taken = termkey_push_bytes(tk_, bytes, length);
    if (taken == 0 || taken == static_cast<size_t>(-1)) {
      // The buffer is full of keys nobody read: drop the oldest by reading them.
      TermKeyKey k;
      if (termkey_getkey_force(tk_, &k) == TERMKEY_RES_NONE) return;
      continue;
    }
    bytes += taken;
    length -= taken;
  }
}

bool KeyDecoder::Next(int16_t* key, bool force) {
  if (tk_ == nullptr) return false;
  for (;;) {
    TermKeyKey k;
    if (force && held_length_ > 0) FeedHeld();
    TermKeyResult res = force ? termkey_getkey_force(tk_, &k) : termkey_getkey(tk_, &k);
    pending_ = res == TERMKEY_RES_AGAIN || held_length_ > 0;
    if (res != TERMKEY_RES_KEY) return false;
    int code = PcKeyCode(k);
    if (code > 0) {
      *key = static_cast<int16_t>(code);
      return true;
    }
  }
}

int KeyDecoder::wait_milliseconds() const {
  return tk_ != nullptr ? termkey_get_waittime(tk_) : 50;
}

}  // namespace vorlent
