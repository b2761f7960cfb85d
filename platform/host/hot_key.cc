// Reading a hot key's name. A letter takes Alt, Ctrl or both (Shift is for the function keys
// only: Alt+Shift+letter is the described key's kind, and a shifted letter alone is typing); a
// function key F1..F12 takes any of Shift, Ctrl and Alt.
//
// Ctrl with a letter reaches the program as a control byte, and some of those bytes are keys or
// terminal commands that every program needs, so they are refused: Ctrl+H (Backspace), Ctrl+I
// (Tab), Ctrl+J (line feed), Ctrl+M (Enter), Ctrl+C (interrupt), Ctrl+D (end of input), Ctrl+Q
// and Ctrl+S (flow control) and Ctrl+Z (suspend). With Alt too, H, I, J and M are refused as
// well: Esc and that byte is also what Alt+Backspace, Alt+Tab and Alt+Enter send.
#include "platform/host/hot_key.h"

#include <cstdio>
#include <cstring>

namespace vorlent {
namespace {

constexpr char kRefusedWithCtrl[] = "cdhijmqsz";
constexpr char kRefusedWithCtrlAlt[] = "hijm";
constexpr size_t kMaxWord = 16;

bool Fail(char* reason, size_t room, const char* text) {
  std::snprintf(reason, room, "%s", text);
  return false;
}

// The next word of `*at` up to '+' or the end, lower-cased, into `word`; false when too long.
bool NextWord(const char** at, char* word) {
  size_t n = 0;
  while (**at != '\0' && **at != '+') {
    if (**at == ' ' || **at == '\t') {  // "ctrl + x" reads as "ctrl+x"
      ++*at;
      continue;
    }
    if (n + 1 >= kMaxWord) return false;
    char c = **at;
    // ASCII's cases only: the locale's (a Turkish dotless i) has no say in a key's name.
    word[n++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    ++*at;
  }
  word[n] = '\0';
  return true;
}

// F1..F12: the number, or 0.
int FunctionNumber(const char* word) {
  if (word[0] != 'f' || word[1] < '1' || word[1] > '9') return 0;
  if (word[2] == '\0') return word[1] - '0';
  if (word[1] == '1' && word[2] >= '0' && word[2] <= '2' && word[3] == '\0')
    return 10 + (word[2] - '0');
  return 0;
}

}  // namespace

bool ParseHotKey(const char* text, HotKey* key, char* name, size_t name_room, char* reason,
                 size_t reason_room) {
  int modifiers = 0;
  bool left_shift = false;
  const char* at = text;
  char word[kMaxWord];
  HotKey found;
  bool have_key = false;
  if (text[std::strspn(text, " \t")] == '\0') return Fail(reason, reason_room, "names no key");
  while (true) {
    if (!NextWord(&at, word)) return Fail(reason, reason_room, "names no key");
    if (word[0] == '\0') return Fail(reason, reason_room, "has an empty part between '+'");
    if (have_key) return Fail(reason, reason_room, "has more after its key");
    int bit = std::strcmp(word, "shift") == 0  ? HotKey::kShift
              : std::strcmp(word, "alt") == 0  ? HotKey::kAlt
              : std::strcmp(word, "ctrl") == 0 ? HotKey::kCtrl
                                               : 0;
    if (std::strcmp(word, "leftshift") == 0) {
      bit = HotKey::kShift;
      left_shift = true;
    }
    if (bit != 0) {
      if (modifiers & bit) return Fail(reason, reason_room, "names a modifier twice");
      modifiers |= bit;
    } else if (FunctionNumber(word) != 0) {
      found.kind = HotKey::Kind::kFunction;
      found.function = FunctionNumber(word);
      have_key = true;
    } else if (word[1] == '\0' && word[0] >= 'a' && word[0] <= 'z') {
      found.kind = HotKey::Kind::kLetter;
      found.letter = word[0];
      have_key = true;
    } else {
      return Fail(reason, reason_room, "is not a letter, F1 to F12 or Shift, Ctrl or Alt");
    }
    if (*at == '\0') break;
    ++at;  // the '+'
  }
  if (!have_key) return Fail(reason, reason_room, "names no letter or function key");
  found.modifiers = modifiers;

  if (found.kind == HotKey::Kind::kLetter) {
    if (modifiers == (HotKey::kAlt | HotKey::kShift) && found.letter == 'r') {
      *key = HotKey{};  // the described key, as the user may write it
      if (name_room > 0) name[0] = '\0';
      return true;
    }
    if (modifiers & HotKey::kShift)
      return Fail(reason, reason_room,
                  "is a letter with Shift: only Alt and Ctrl go with a letter");
    if (modifiers == 0) return Fail(reason, reason_room, "is a letter without Alt or Ctrl");
    bool ctrl = (modifiers & HotKey::kCtrl) != 0, alt = (modifiers & HotKey::kAlt) != 0;
    if (ctrl && !alt && std::strchr(kRefusedWithCtrl, found.letter) != nullptr)
      return Fail(reason, reason_room,
                  "is a control key that programs need (Enter, Tab, Backspace, interrupt, end of "
                  "input, flow control or suspend)");
    if (ctrl && alt && std::strchr(kRefusedWithCtrlAlt, found.letter) != nullptr)
      return Fail(reason, reason_room, "sends what Alt+Backspace, Alt+Tab or Alt+Enter send");
  }
  if (left_shift)
    return Fail(reason, reason_room, "takes Shift, not LeftShift, but for Alt+LeftShift+R");

  *key = found;
  char key_name[8];
  if (found.kind == HotKey::Kind::kLetter)
    std::snprintf(key_name, sizeof key_name, "%c", found.letter - 'a' + 'A');
  else
    std::snprintf(key_name, sizeof key_name, "F%d", found.function);
  std::snprintf(name, name_room, "%s%s%s%s", (modifiers & HotKey::kCtrl) ? "Ctrl+" : "",
                (modifiers & HotKey::kAlt) ? "Alt+" : "",
                (modifiers & HotKey::kShift) ? "Shift+" : "", key_name);
  return true;
}

}  // namespace vorlent
