// The first stage of the keyboard path: the terminal's bytes on their way to the shell. It
// takes out the hot key in the forms terminals send it and notices Ctrl+C. The described
// Alt+LeftShift+R comes as ESC R within one read, CSI 82/114 ; 4 u or CSI 27 ; 4 ; 82/114 ~; a
// hot key the user chose comes in the forms of its kind (hot_key_forms.cc). Everything else
// passes through unchanged, and nothing is looked for inside a bracketed paste. What follows
// the hot key in the same read is left to the caller: those are the pop-up's first keys.
#pragma once

#include <cstddef>
#include <string>

#include "platform/host/hot_key_forms.h"

namespace vorlent {

class HotKeyFilter {
 public:
  // The described hot key.
  HotKeyFilter() { forms_.Build(HotKey{}, nullptr); }
  // The hot key the user chose; `term`, when not null, adds its terminfo entry's forms.
  void Choose(const HotKey& key, const char* term) { forms_.Build(key, term); }

  struct Seen {
    bool hot_key = false;
    bool ctrl_c = false;
    // How much of the input was read: all of it, or up to the end of the hot key taken out.
    size_t read = 0;
  };

  // Appends `input` to `out`, up to a hot-key stroke when `hot_key_on`, which is taken out;
  // the bytes after it, which are the pop-up's, are not read.
  Seen Filter(const char* input, size_t length, bool hot_key_on, std::string& out);

 private:
  HotKeyForms forms_;
  bool in_paste_ = false;
};

}  // namespace vorlent
