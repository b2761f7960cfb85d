// Mapping libtermkey's keys to PC key codes. The scan codes are those of the PC keyboard:
// extended keys arrive from DOS as 0 followed by the scan code.
#include "platform/terminal/key_decoder.h"

#include <termkey.h>

#include "platform/terminal/cp437.h"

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
}

KeyDecoder::~KeyDecoder() {
  if (tk_ != nullptr) termkey_destroy(tk_);
}

void KeyDecoder::Push(const char* bytes, size_t length) {
  if (tk_ == nullptr) return;
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    char b = bytes[i];
    switch (mouse_state_) {
      case 0:
        if (b == 0x1B) {
          Feed(bytes + start, i - start);
          start = i + 1;
          mouse_state_ = 1;
        }
        break;
      case 1:
      case 2:
        if (mouse_state_ == 1 && b == '[') {
          mouse_state_ = 2;
          start = i + 1;
        } else if (mouse_state_ == 2 && b == '<') {
          mouse_state_ = 3;
          start = i + 1;
        } else {
          // Not a mouse report: what was held back goes on as it came.
          Feed(mouse_state_ == 1 ? "\x1b" : "\x1b[", mouse_state_);
          mouse_state_ = b == 0x1B ? 1 : 0;
          start = b == 0x1B ? i + 1 : i;
        }
        break;
      case 3:
        start = i + 1;
        if (b >= 0x40 && b <= 0x7E) mouse_state_ = 0;
        break;
    }
  }
  if (mouse_state_ == 0) Feed(bytes + start, length - start);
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
    if (force && (mouse_state_ == 1 || mouse_state_ == 2)) {
      Feed(mouse_state_ == 1 ? "\x1b" : "\x1b[", static_cast<size_t>(mouse_state_));
      mouse_state_ = 0;
    }
    TermKeyResult res = force ? termkey_getkey_force(tk_, &k) : termkey_getkey(tk_, &k);
    pending_ = res == TERMKEY_RES_AGAIN || mouse_state_ == 1 || mouse_state_ == 2;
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
