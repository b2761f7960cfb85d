// The byte forms one hot key arrives in, as a table the hot-key filter matches against: exact
// byte strings (ESC letter, a control byte, SS3 and console sequences, terminfo's), and
// control sequences by their final byte and numbers (CSI u, modifyOtherKeys, xterm's and
// rxvt's function keys), whose modifier parameter may carry lock-key bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/host/hot_key.h"

namespace vorlent {

struct HotKeyForms {
  struct Plain {
    uint8_t length = 0;
    bool alone = false;  // only as the whole rest of a read (ESC O also begins SS3 sequences)
    char bytes[15] = {};
  };
  struct Csi {
    char final_byte = 0;
    long first = 0;      // the first number; for letter finals 1 also stands for none
    long code = -1;      // modifyOtherKeys' third number, or -1 when there is none
    int modifiers = -1;  // the second number's modifier bits, or -1: there is no second number
  };

  void Build(const HotKey& key, const char* term);
  // Whether the bytes at `p` (`left` of them) begin with a plain form; its length in `*length`.
  bool MatchPlain(const char* p, size_t left, size_t* length) const;
  // Whether the control sequence of `length` bytes at `p` (ESC [ ... final) is one of the key's.
  bool MatchCsi(const char* p, size_t length) const;

  std::array<Plain, 12> plain{};
  size_t plain_count = 0;
  std::array<Csi, 8> csi{};
  size_t csi_count = 0;

 private:
  void AddPlain(const char* bytes, size_t length, bool alone = false);
  void AddCsi(char final_byte, long first, long code, int modifiers);
};

}  // namespace vorlent
