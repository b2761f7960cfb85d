// The hot key as the user names it in the configuration file ("alt+x", "ctrl+alt+v", "f7",
// "shift+f9"), and the described Alt+LeftShift+R when none is named.
#pragma once

#include <cstddef>

namespace vorlent {

struct HotKey {
  enum class Kind { kDescribed, kLetter, kFunction };
  // Modifier bits as terminals number them (1 + bits in their modifier parameters).
  static constexpr int kShift = 1;
  static constexpr int kAlt = 2;
  static constexpr int kCtrl = 4;

  Kind kind = Kind::kDescribed;
  char letter = 'r';  // kLetter: 'a'..'z'
  int function = 0;   // kFunction: 1..12
  int modifiers = kShift | kAlt;
};

// Reads `text` (case-insensitive, words joined by '+'). True with `*key` and its name as the
// banner gives it ("Alt+X", "Ctrl+Alt+V", "F7", "Shift+F9") in `name`; false with a reason in
// `reason` otherwise. "alt+leftshift+r" names the described key.
bool ParseHotKey(const char* text, HotKey* key, char* name, size_t name_room, char* reason,
                 size_t reason_room);

}  // namespace vorlent
