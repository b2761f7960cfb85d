// The meaning of terminal key sequences. Control sequences follow ECMA-48 (parameter bytes,
// then intermediate bytes, then one final byte); the keys are those of xterm's PC-style
// keyboard (CSI/SS3 with a modifier parameter, CSI number ~), rxvt's variants, the Linux
// console's function keys, the CSI u form (fixterms, kitty) and xterm's modifyOtherKeys. A
// sequence of another shape is a terminal's answer or a key the PC lacks: no key. The scan
// codes are those of the PC keyboard, where an extended key arrives as 0 and its scan code.
#include "platform/terminal/key_decoder_sequences.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>

#include "platform/terminal/cp437.h"
#include "platform/terminal/terminal_caps.h"

namespace vorlent::keys {
namespace {

constexpr int kExtended = 256;

enum class Named : uint8_t {
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kBegin,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kF1,  // F1..F12 follow in order
};

struct NamedScan {
  int plain;  // scan code alone
  int ctrl;   // scan code with Ctrl
};

// In the order of Named.
constexpr NamedScan kNamedScans[] = {
    {72, 141}, {80, 145}, {75, 115}, {77, 116}, {71, 119}, {79, 117},
    {76, 143}, {73, 132}, {81, 118}, {82, 146}, {83, 147},
};

// F1..F12: plain scan codes (F11 and F12 lie apart on the PC).
constexpr int kFunctionScans[12] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134};

Named Function(int number) {
  return static_cast<Named>(static_cast<int>(Named::kF1) + number - 1);
}

int NamedKey(Named key, int modifiers) {
  int index = static_cast<int>(key);
  bool ctrl = (modifiers & kCtrl) != 0;
  bool shift = (modifiers & kShift) != 0;
  if (key >= Named::kF1) {
    // A function key with any modifier is none of the PC's twelve.
    return (modifiers & (kShift | kAlt | kCtrl)) == 0
               ? kExtended + kFunctionScans[index - static_cast<int>(Named::kF1)]
               : kNoKey;
  }
  // Shift with the keypad's arrows gives their digits, as with Num Lock on a PC keypad.
  if (shift && !ctrl && key == Named::kLeft) return '4';
  if (shift && !ctrl && key == Named::kRight) return '6';
  return kExtended + (ctrl ? kNamedScans[index].ctrl : kNamedScans[index].plain);
}

// The key of a letter final byte, as xterm and the Linux console send them.
bool LetterKey(uint8_t final_byte, Named* key) {
  switch (final_byte) {
    case 'A':
      *key = Named::kUp;
      return true;
    case 'B':
      *key = Named::kDown;
      return true;
    case 'C':
      *key = Named::kRight;
      return true;
    case 'D':
      *key = Named::kLeft;
      return true;
    case 'H':
      *key = Named::kHome;
      return true;
    case 'F':
      *key = Named::kEnd;
      return true;
    case 'E':
    case 'G':
      *key = Named::kBegin;
      return true;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      *key = Function(final_byte - 'P' + 1);
      return true;
    default:
      return false;
  }
}

// CSI number ~: the editing keys (1 and 4 are Find and Select, the Home and End of some
// terminals' keypads; 7 and 8 are rxvt's Home and End) and the function keys.
bool TildeKey(long number, Named* key) {
  static constexpr Named kEditing[] = {Named::kHome, Named::kInsert, Named::kDelete,
                                       Named::kEnd,  Named::kPageUp, Named::kPageDown,
                                       Named::kHome, Named::kEnd};
  if (number >= 1 && number <= 8) {
    *key = kEditing[number - 1];
    return true;
  }
  for (int i = 0; i < 12; ++i) {
    if (kFunctionTildeNumbers[i] == number) {
      *key = Function(i + 1);
      return true;
    }
  }
  return false;
}

// The parameters of a control sequence: numbers separated by ';', each with sub-parameters
// after ':'. Missing numbers are -1; numbers are capped, so no input overflows them.
struct Parameters {
  static constexpr int kMax = 4;
  long value[kMax][3];
  int count = 0;
  bool private_marker = false;  // the first byte is one of < = > ? (answers, SGR mouse)
  bool intermediate = false;    // bytes 0x20..0x2F before the final byte

  // Modifier bits of parameter `i` (xterm's 1 + bits; kitty adds lock keys above Ctrl), 0
  // when it is absent.
  int Modifiers(int i) const {
    long m = value[i][0];
    return m >= 1 ? static_cast<int>((m - 1) & (kShift | kAlt | kCtrl)) : 0;
  }
  // No terminal sends a modifier beyond all eight of kitty's bits.
  bool ModifierTooLarge(int i) const { return value[i][0] > 256; }
};

Parameters Parse(const uint8_t* p, size_t n) {
  Parameters params;
  for (auto& v : params.value) v[0] = v[1] = v[2] = -1;
  if (n > 0 && p[0] >= '<' && p[0] <= '?') params.private_marker = true;
  int index = 0;
  int sub = 0;
  bool any = false;
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = p[i];
    if (c >= 0x20 && c <= 0x2F) {
      params.intermediate = true;
    } else if (c == ';') {
      ++index;
      sub = 0;
    } else if (c == ':') {
      ++sub;
    } else if (c >= '0' && c <= '9' && index < Parameters::kMax && sub < 3) {
      long& v = params.value[index][sub];
      v = v < 0 ? c - '0' : (v < 100000000 ? v * 10 + (c - '0') : v);
    }
    any = true;
  }
  params.count = any ? (index < Parameters::kMax ? index + 1 : Parameters::kMax) : 0;
  return params;
}

bool IsKittyRelease(const Parameters& params) {
  return params.value[1][1] == 3;  // event type 3 after the modifier
}

}  // namespace

int CharacterKey(char32_t code_point, int modifiers) {
  bool ctrl = (modifiers & kCtrl) != 0;
  switch (code_point) {
    case 0x08:
    case 0x7F:
      return 8;
    case 0x09:
      return (modifiers & kShift) ? kExtended + 15 : 9;
    case 0x0D:
      return 13;
    case 0x1B:
      return 27;
    default:
      break;
  }
  if (code_point == 0 || code_point > 0x10FFFF || (modifiers & kAlt)) return kNoKey;
  if (ctrl) {
    if (code_point >= 'a' && code_point <= 'z') return static_cast<int>(code_point - 'a' + 1);
    if (code_point >= '@' && code_point <= '_') {
      return code_point == '@' ? kNoKey : static_cast<int>(code_point - '@');
    }
    if (code_point == ' ') return kNoKey;  // Ctrl+Space: no character on a PC
  }
  if ((modifiers & kShift) && code_point >= 'a' && code_point <= 'z') {
    return static_cast<int>(code_point - 'a' + 'A');
  }
  if (code_point < 0x80) return static_cast<int>(code_point);
  int code = UnicodeToCp437(code_point);
  return code > 0 ? code : kNoKey;
}

int FunctionKey(int number) {
  return NamedKey(Function(number), 0);
}

int CsiKey(const uint8_t* sequence, size_t length, int* mouse_bytes) {
  *mouse_bytes = 0;
  if (length < 3) return kNoKey;
  uint8_t final_byte = sequence[length - 1];
  // The Linux console's F1..F5: ESC [ [ A..E.
  if (length == 4 && sequence[2] == '[') {
    return final_byte >= 'A' && final_byte <= 'E' ? NamedKey(Function(final_byte - 'A' + 1), 0)
                                                  : kNoKey;
  }
  Parameters params = Parse(sequence + 2, length - 3);
  if (params.private_marker || params.intermediate || IsKittyRelease(params) ||
      params.ModifierTooLarge(1)) {
    return kNoKey;
  }
  Named key;
  switch (final_byte) {
    case 'M':
      // An X10 mouse report: three bytes of button and position follow.
      if (params.count == 0) *mouse_bytes = 3;
      return kNoKey;
    case 'Z':
      return params.count <= 2 ? kExtended + 15 : kNoKey;  // Shift+Tab
    case 'a':
    case 'b':
    case 'c':
    case 'd':
      // rxvt's Shift with the arrows.
      if (params.count != 0) return kNoKey;
      LetterKey(static_cast<uint8_t>(final_byte - 'a' + 'A'), &key);
      return NamedKey(key, kShift);
    case '~':
      if (params.value[0][0] == 27 && params.count == 3) {
        // modifyOtherKeys: CSI 27 ; modifier ; character ~
        long code = params.value[2][0];
        return code > 0 ? CharacterKey(static_cast<char32_t>(code), params.Modifiers(1)) : kNoKey;
      }
      if (params.count > 2 || !TildeKey(params.value[0][0], &key)) return kNoKey;
      return NamedKey(key, params.Modifiers(1));
    case '^':
    case '@':
      // rxvt: Ctrl (^) and Ctrl+Shift (@) with the editing and function keys.
      if (params.count != 1 || !TildeKey(params.value[0][0], &key)) return kNoKey;
      return NamedKey(key, final_byte == '^' ? kCtrl : kCtrl | kShift);
    case 'u': {
      // CSI code[:shifted[:base]] ; modifier[:event] u
      long code = params.value[0][0];
      int modifiers = params.Modifiers(1);
      long shifted = params.value[0][1];
      if ((modifiers & kShift) && shifted > 0) {
        code = shifted;
        modifiers &= ~kShift;
      }
      return code > 0 ? CharacterKey(static_cast<char32_t>(code), modifiers) : kNoKey;
    }
    default:
      break;
  }
  if (!LetterKey(final_byte, &key)) return kNoKey;
  // A cursor position report (CSI row ; column R) must not pass for F3.
  if (final_byte == 'R' && params.count > 1) return kNoKey;
  // CSI 1 ; modifier letter, or the letter alone.
  if (params.count > 2 || params.value[0][0] > 1) return kNoKey;
  return NamedKey(key, params.Modifiers(1));
}

int Ss3Key(const uint8_t* sequence, size_t length) {
  if (length < 3) return kNoKey;
  uint8_t final_byte = sequence[length - 1];
  // Old xterms put the modifier between O and the letter (ESC O 5 A).
  Parameters params = Parse(sequence + 2, length - 3);
  int modifiers = params.count > 0 ? params.Modifiers(params.count - 1) : 0;
  if (params.count > 0 && params.ModifierTooLarge(params.count - 1)) return kNoKey;
  // The keypad in application mode: ESC O p..y are its digits, and its operators.
  if (final_byte >= 'p' && final_byte <= 'y') return '0' + (final_byte - 'p');
  static constexpr char kKeypad[] = "*+,-./";  // ESC O j..o
  if (final_byte >= 'j' && final_byte <= 'o') return kKeypad[final_byte - 'j'];
  Named key;
  switch (final_byte) {
    case 'M':
      return 13;  // the keypad's Enter
    case 'X':
      return '=';
    case 'Z':
      return kExtended + 15;  // Shift+Tab
    case 'a':
    case 'b':
    case 'c':
    case 'd':
      // rxvt's Ctrl with the arrows.
      LetterKey(static_cast<uint8_t>(final_byte - 'a' + 'A'), &key);
      return NamedKey(key, kCtrl);
    default:
      return LetterKey(final_byte, &key) ? NamedKey(key, modifiers) : kNoKey;
  }
}

namespace {

int ReadFromEntry(const char* term, TerminfoKey* keys) {
  struct Cap {
    const char* name;
    int16_t key;
  };
  // Standard names first, then the extended names of xterm and rxvt for Shift and Ctrl.
  static constexpr Cap kCaps[] = {
      {"kcuu1", 328}, {"kcud1", 336}, {"kcub1", 331}, {"kcuf1", 333}, {"khome", 327}, {"kend", 335},
      {"kb2", 332},   {"kpp", 329},   {"knp", 337},   {"kich1", 338}, {"kdch1", 339}, {"kfnd", 327},
      {"kslt", 335},  {"kcbt", 271},  {"kent", 13},   {"kf1", 315},   {"kf2", 316},   {"kf3", 317},
      {"kf4", 318},   {"kf5", 319},   {"kf6", 320},   {"kf7", 321},   {"kf8", 322},   {"kf9", 323},
      {"kf10", 324},  {"kf11", 389},  {"kf12", 390},  {"kLFT", '4'},  {"kRIT", '6'},  {"kHOM", 327},
      {"kEND", 335},  {"kIC", 338},   {"kDC", 339},   {"kNXT", 337},  {"kPRV", 329},  {"kUP", 328},
      {"kDN", 336},   {"kFND", 327},  {"kSLT", 335},  {"kLFT5", 371}, {"kRIT5", 372}, {"kUP5", 397},
      {"kDN5", 401},  {"kHOM5", 375}, {"kEND5", 373}, {"kPRV5", 388}, {"kNXT5", 374}, {"kIC5", 402},
      {"kDC5", 403},
  };
  static_assert(std::size(kCaps) <= kMaxTerminfoKeys);
  constexpr int kCount = static_cast<int>(std::size(kCaps));
  const char* names[kCount];
  for (int i = 0; i < kCount; ++i) names[i] = kCaps[i].name;
  std::string values[kCount];
  ReadTerminfoStrings(term, names, kCount, values);

  // Only escape sequences that fit; an Esc further on could never be matched, since a new
  // Esc always starts a new sequence.
  auto usable = [](const std::string& v) {
    return v.size() >= 2 && v.size() <= sizeof(TerminfoKey::sequence) && v[0] == 0x1B &&
           v.find('\x1b', 1) == std::string::npos;
  };
  int count = 0;
  for (int i = 0; i < kCount; ++i) {
    const std::string& v = values[i];
    if (!usable(v)) continue;
    // One that begins another would hide it.
    bool begins_another = false;
    for (int j = 0; j < kCount; ++j) {
      const std::string& w = values[j];
      if (usable(w) && w.size() > v.size() && w.compare(0, v.size(), v) == 0) {
        begins_another = true;
      }
    }
    if (begins_another) continue;
    TerminfoKey& k = keys[count++];
    std::memcpy(k.sequence, v.data(), v.size());
    k.length = static_cast<uint8_t>(v.size());
    k.key = kCaps[i].key;
  }
  return count;
}

}  // namespace

int ReadTerminfoKeys(const char* term, TerminfoKey* keys) {
  // Decoders made again for the same terminals (tests, fuzzing) take the keys read before:
  // reading an entry costs far more than decoding a read.
  struct Entry {
    char term[64];
    TerminfoKey keys[kMaxTerminfoKeys];
    int count = -1;
  };
  static std::mutex mutex;
  static Entry entries[4];
  static int next_entry = 0;
  const char* name = term != nullptr ? term : std::getenv("TERM");
  if (name == nullptr) name = "";
  if (std::strlen(name) >= sizeof Entry::term) return ReadFromEntry(name, keys);
  std::lock_guard<std::mutex> lock(mutex);
  Entry* found = nullptr;
  for (Entry& e : entries) {
    if (e.count >= 0 && std::strcmp(e.term, name) == 0) found = &e;
  }
  if (found == nullptr) {
    found = &entries[next_entry];
    next_entry = (next_entry + 1) % static_cast<int>(std::size(entries));
    found->count = ReadFromEntry(name, found->keys);
    std::strcpy(found->term, name);
  }
  std::memcpy(keys, found->keys, sizeof found->keys);
  return found->count;
}

}  // namespace vorlent::keys
