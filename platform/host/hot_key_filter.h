// The first stage of the keyboard path: the terminal's bytes on their way to the shell. It
// takes out the hot key Alt+LeftShift+R in the forms terminals send it (ESC R within one read;
// CSI 82/114 ; 4 u; CSI 27 ; 4 ; 82/114 ~) and notices Ctrl+C. Everything else passes through
// unchanged, and nothing is looked for inside a bracketed paste.
#pragma once

#include <cstddef>
#include <string>

namespace vorlent {

class HotKeyFilter {
 public:
  struct Seen {
    bool hot_key = false;
    bool ctrl_c = false;
  };

  // Appends `input` to `out`, without hot-key strokes when `hot_key_on`.
  Seen Filter(const char* input, size_t length, bool hot_key_on, std::string& out);

 private:
  bool in_paste_ = false;
};

}  // namespace vorlent
