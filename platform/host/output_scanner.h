// A light reading of the shell program's output beside the tracker: where an escape sequence
// or a synchronized update is still open (the program is in the middle of drawing), which
// terminal modes it has switched, and which of its sequences are queries that the tracker
// answers itself while a pop-up holds the terminal. It follows ECMA-48's sequence grammar and
// interprets nothing else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vorlent {

class OutputScanner {
 public:
  // Reads `length` bytes. With `keep`, appends them to it, leaving out device-attribute and
  // status-report queries (the tracker has answered those already).
  void Feed(const char* bytes, size_t length, std::string* keep);

  // True while the output stopped inside an escape sequence or control string.
  bool in_sequence() const { return state_ != kGround; }
  // True between the program's begin and end of a synchronized update (mode 2026).
  bool in_synchronized_update() const;

  // The cursor style the program set last (DECSCUSR 0 to 6), or -1 when it set none.
  int cursor_style() const { return cursor_style_; }

  // True when the program has set scrolling margins (the scroll region is not the screen).
  bool margins_set() const { return margins_set_; }

  // Sequences that set every mode the program changed to its current state.
  void AppendModeState(std::string& out) const;
  // Sequences that put every mode the program changed back to the terminal's default.
  void AppendModeRestore(std::string& out) const;

 private:
  enum State : uint8_t { kGround, kEscape, kEscapeIntermediate, kCsi, kString, kStringEscape };
  struct Mode {
    uint16_t number = 0;
    bool set = false;
  };

  void EndCsi(uint8_t final_byte, std::string* keep);
  void RecordMode(uint16_t number, bool set);

  State state_ = kGround;
  bool string_ends_with_bel_ = false;
  size_t sequence_start_ = 0;
  uint8_t leader_ = 0;
  bool intermediate_ = false;
  uint8_t intermediate_byte_ = 0;
  int param_count_ = 0;
  std::array<uint32_t, 16> params_{};

  std::array<Mode, 32> modes_{};
  int mode_count_ = 0;
  int keypad_ = -1;  // -1 untouched, 0 numeric, 1 application
  bool margins_set_ = false;
  int cursor_style_ = -1;
};

}  // namespace vorlent
