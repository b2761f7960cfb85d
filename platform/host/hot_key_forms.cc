// The forms of each kind of hot key, as terminals send them:
//   Alt+LeftShift+R (described): ESC R; CSI 82 or 114 ; 4 u; CSI 27 ; 4 ; 82 or 114 ~.
//   Alt+letter: ESC letter ("meta sends escape"); Ctrl+letter: its control byte; Ctrl+Alt+letter:
//     ESC and the control byte. Each also as CSI code ; modifier u (fixterms, kitty) and
//     CSI 27 ; modifier ; code ~ (xterm's modifyOtherKeys), code being the lower-case letter.
//   F1..F12 alone: SS3 P..S (F1..F4), CSI n ~, the Linux console's ESC [ [ A..E (F1..F5) and the
//     terminal's terminfo entry; with modifiers: CSI n ; modifier ~, CSI 1 ; modifier P, Q or S,
//     old xterm's SS3 modifier P..S, rxvt's CSI n ^ (Ctrl) and CSI n @ (Ctrl+Shift); with Alt
//     alone also ESC before the key's own form. CSI 1 ; modifier R is left out: it is also the
//     cursor position report that programs ask the terminal for.
// Lock-key bits (Caps, Num) in a modifier are ignored; a key release (kitty's event 3) is no key.
#include "platform/host/hot_key_forms.h"

#include <cstdio>
#include <cstring>

#include "platform/terminal/key_decoder_sequences.h"

namespace vorlent {
namespace {

constexpr char kEsc = 0x1B;
constexpr int kModifierBits = 0x3F;  // shift, alt, ctrl, super, hyper, meta; above: lock keys

// The numbers of a control sequence's parameters: up to four, each with one sub-parameter.
struct Numbers {
  long value[4][2];
  int count = 0;
  bool other = false;  // a private marker or an intermediate byte: not a key of ours
};

Numbers Parse(const char* p, size_t n) {
  Numbers numbers;
  for (auto& v : numbers.value) v[0] = v[1] = -1;
  int index = 0, sub = 0;
  bool any = false;
  for (size_t i = 0; i < n; ++i) {
    char c = p[i];
    any = true;
    if (c == ';') {
      ++index;
      sub = 0;
    } else if (c == ':') {
      ++sub;
    } else if (c >= '0' && c <= '9') {
      if (index < 4 && sub < 2) {
        long& v = numbers.value[index][sub];
        v = v < 0 ? c - '0' : (v < 1000000 ? v * 10 + (c - '0') : v);
      }
    } else {
      numbers.other = true;
    }
  }
  numbers.count = any ? (index < 4 ? index + 1 : 5) : 0;
  return numbers;
}

// The modifier bits of a parameter's number, or -1 when it has none.
int ModifierBits(long number) {
  if (number < 1 || number > 256) return -1;
  return static_cast<int>((number - 1) & kModifierBits);
}

}  // namespace

void HotKeyForms::AddPlain(const char* bytes, size_t length, bool alone) {
  if (plain_count == plain.size() || length == 0 || length > sizeof(Plain::bytes)) return;
  Plain& f = plain[plain_count++];
  std::memcpy(f.bytes, bytes, length);
  f.length = static_cast<uint8_t>(length);
  f.alone = alone;
}

void HotKeyForms::AddCsi(char final_byte, long first, long code, int modifiers) {
  if (csi_count == csi.size()) return;
  csi[csi_count++] = {final_byte, first, code, modifiers};
}

void HotKeyForms::Build(const HotKey& key, const char* term) {
  plain_count = csi_count = 0;
  int m = key.modifiers;
  if (key.kind == HotKey::Kind::kDescribed) {
    AddPlain("\x1bR", 2);
    for (long code : {82L, 114L}) {
      AddCsi('u', code, -1, HotKey::kShift | HotKey::kAlt);
      AddCsi('~', 27, code, HotKey::kShift | HotKey::kAlt);
    }
    return;
  }
  if (key.kind == HotKey::Kind::kLetter) {
    char control = static_cast<char>(key.letter - 'a' + 1);
    char bytes[2] = {kEsc, 0};
    if (m == HotKey::kAlt) {
      bytes[1] = key.letter;
      AddPlain(bytes, 2, key.letter == 'o');
    } else if (m == HotKey::kCtrl) {
      AddPlain(&control, 1);
    } else {
      bytes[1] = control;
      AddPlain(bytes, 2);
    }
    AddCsi('u', key.letter, -1, m);
    AddCsi('~', 27, key.letter, m);
    return;
  }
  int index = key.function - 1;
  long tilde = keys::kFunctionTildeNumbers[index];
  char letter = index < 4 ? static_cast<char>('P' + index) : 0;
  AddCsi('~', tilde, -1, m);
  if (letter != 0 && letter != 'R') AddCsi(letter, 1, -1, m);
  // The key's forms without a modifier; with Alt alone, ESC before each of them too.
  char forms[4][16];
  int form_count = 0;
  if (letter != 0) std::snprintf(forms[form_count++], 16, "\x1bO%c", letter);
  std::snprintf(forms[form_count++], 16, "\x1b[%ld~", tilde);
  if (index < 5) std::snprintf(forms[form_count++], 16, "\x1b[[%c", 'A' + index);
  if (term != nullptr) {
    keys::TerminfoKey entry[keys::kMaxTerminfoKeys];
    int n = keys::ReadTerminfoKeys(term, entry);
    for (int i = 0; i < n; ++i) {
      if (entry[i].key != keys::FunctionKey(key.function) || entry[i].length >= 16) continue;
      std::memcpy(forms[form_count], entry[i].sequence, entry[i].length);
      forms[form_count][entry[i].length] = '\0';
      ++form_count;
      break;
    }
  }
  if (m == 0) {
    for (int i = 0; i < form_count; ++i) AddPlain(forms[i], std::strlen(forms[i]));
    return;
  }
  if (m == HotKey::kAlt) {
    for (int i = 0; i < form_count; ++i) {
      char prefixed[17] = {kEsc};
      std::memcpy(prefixed + 1, forms[i], std::strlen(forms[i]));
      AddPlain(prefixed, std::strlen(forms[i]) + 1);
    }
  }
  if (letter != 0) {
    char old_xterm[4] = {kEsc, 'O', static_cast<char>('1' + m), letter};
    AddPlain(old_xterm, 4);
  }
  if (m == HotKey::kCtrl) AddCsi('^', tilde, -1, -1);
  if (m == (HotKey::kCtrl | HotKey::kShift)) AddCsi('@', tilde, -1, -1);
}

bool HotKeyForms::MatchPlain(const char* p, size_t left, size_t* length) const {
  for (size_t i = 0; i < plain_count; ++i) {
    const Plain& f = plain[i];
    if (left < f.length || std::memcmp(p, f.bytes, f.length) != 0) continue;
    if (f.alone && left != f.length) continue;
    *length = f.length;
    return true;
  }
  return false;
}

bool HotKeyForms::MatchCsi(const char* p, size_t length) const {
  if (length < 3) return false;
  char final_byte = p[length - 1];
  Numbers n = Parse(p + 2, length - 3);
  if (n.other) return false;
  for (size_t i = 0; i < csi_count; ++i) {
    const Csi& f = csi[i];
    if (f.final_byte != final_byte) continue;
    long first = n.value[0][0];
    bool letter_final = final_byte >= 'P' && final_byte <= 'S';
    if (first != f.first && !(letter_final && first == -1 && f.first == 1)) continue;
    if (f.modifiers < 0) {
      if (n.count == 1) return true;
      continue;
    }
    // A press (event 1 or none), with exactly the form's modifiers.
    if (n.value[1][1] != -1 && n.value[1][1] != 1) continue;
    int bits = n.count >= 2 ? ModifierBits(n.value[1][0]) : 0;
    if (n.count >= 2 && n.value[1][0] == -1) bits = 0;
    if (bits != f.modifiers) continue;
    if (f.code >= 0) {
      if (n.count == 3 && n.value[2][0] == f.code) return true;
      continue;
    }
    if (final_byte == 'u' ? (n.count == 2 || n.count == 3) : n.count <= 2) return true;
  }
  return false;
}

}  // namespace vorlent
