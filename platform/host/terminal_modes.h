// The terminal modes a program's output switches that change how later output is drawn, beside
// the cells the tracker keeps: insert mode, origin mode and the scrolling margins, reverse
// screen, autowrap, the character sets and which of them is shifted in. The host draws its
// pop-up over the program's screen, so before drawing it puts these into a known state and
// afterwards puts back exactly what the program had; at the end it leaves them at the
// terminal's defaults.
//
// The model reads the same bytes as the tracker and also tells the tracker where a sequence
// needs correcting so that the tracker follows the common terminals (xterm, VTE, tmux) where
// libvterm does otherwise (see Correction).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vorlent {

class TerminalModes {
 public:
  // Bytes to feed the emulator right after the sequence that ended at `end` (an offset into
  // the chunk given to Feed), in place of its last `drop` bytes.
  struct Correction {
    size_t end = 0;
    const char* bytes = nullptr;
    size_t drop = 0;
  };
  // Where the corrections of one chunk go; the model never keeps more than this many for a
  // chunk and drops later ones (they only refine what the emulator shows).
  static constexpr int kMaxCorrections = 64;
  // The bytes of the correction that marks where a saved cursor came back (ESC 8, modes 1048
  // and 1049 reset): libvterm restores it where it was saved, also off a screen that has
  // shrunk since, so the tracker puts it back on the screen there, as the terminals do.
  static const char kCursorRestored[];
  struct Corrections {
    std::array<Correction, kMaxCorrections> list{};
    int count = 0;
  };

  // Reads the program's output from `bytes` on, sequences split across calls too, until
  // `length` bytes are read or `corrections` is full. Returns how many were read.
  size_t Feed(const char* bytes, size_t length, Corrections* corrections = nullptr);
  // Terminals drop the scrolling margins when the window changes size.
  void Resized() { margins_set_ = false; }

  bool insert() const { return insert_; }
  bool origin() const { return origin_; }
  bool autowrap() const { return autowrap_; }
  // Whether the program has set scrolling margins, and the top one (a row from 0).
  bool margins_set() const { return margins_set_; }
  int margin_top() const { return top_; }
  // The final byte that designated G0..G3 ('B' ASCII, '0' line drawing) and the set in use.
  char charset(int g) const { return charsets_[static_cast<size_t>(g)]; }
  int shifted() const { return shift_; }
  // libvterm's cells have room for a font number (SGR 10 to 19) that programs do not use; it
  // carries, cell by cell, what libvterm cannot: the line-drawing set, dim and conceal.
  static constexpr int kFontLineDrawing = 1;
  static constexpr int kFontDim = 2;
  static constexpr int kFontConceal = 4;
  int font() const;
  // True when the chunk's last byte is a C2 that libvterm would get: whether it may, the next
  // chunk tells.
  bool ends_with_c2() const { return ends_with_c2_; }
  // True when the last thing written that can move the cursor was a printing character.
  bool last_was_text() const { return last_was_text_; }
  // Where the last printing character of the last chunk starts, or -1 when it had none.
  long last_text_start() const { return last_text_start_; }

  // Puts the terminal's modes that drawing depends on from this state to the defaults.
  void AppendDrawingState(std::string& out) const;
  // From the defaults back to this state: the margins and origin mode, which move the cursor
  // home, so the caller places the cursor after these (relative to the top margin in origin
  // mode) ...
  void AppendMarginsAndOrigin(std::string& out) const;
  // ... and then the rest, which leave the cursor where it is.
  void AppendCharsetsAndModes(std::string& out) const;
  // What the host writes when it ends: the modes this model covers at the terminal's defaults
  // (the DEC private modes are the output scanner's to put back).
  void AppendExitState(std::string& out) const;
  // Every mode this model covers at the terminal's default, whatever the state: for a
  // restore prepared before anything is known.
  static void AppendDefaults(std::string& out);

  // The same modes, margins and character sets (the parser's own state aside).
  bool SameModes(const TerminalModes& o) const;

 private:
  enum State : uint8_t { kGround, kEscape, kEscapeIntermediate, kCsi, kString, kStringEscape };
  struct Saved {
    std::array<char, 4> charsets{'B', 'B', 'B', 'B'};
    int shift = 0;
    bool origin = false;
    bool dim = false;
    bool conceal = false;
  };

  void Escape(uint8_t final_byte, size_t end, Corrections* corrections);
  void EscapeWithIntermediate(uint8_t final_byte, size_t end, Corrections* corrections);
  void Csi(uint8_t final_byte, size_t end, Corrections* corrections);
  void SetMode(bool dec, uint32_t number, bool set, size_t end, Corrections* corrections);
  void SoftReset();
  void Save();
  void Restore();
  void Sgr();
  // Tells libvterm the font after a change that may have altered it or ours.
  void CorrectFont(int before, bool reset, size_t end, Corrections* corrections) const;

  // The parser's state between chunks.
  State state_ = kGround;
  bool string_ends_with_bel_ = false;
  uint8_t leader_ = 0;
  uint8_t intermediate_ = 0;
  int param_count_ = 0;
  std::array<uint32_t, 16> params_{};
  uint16_t subparams_ = 0;  // bit k: parameter k came after a colon
  // libvterm writes past its table of parameters at the 16th separator of a control sequence;
  // the separators after the 15th, with what follows them, are kept from it.
  static constexpr int kVtermMaxSeparators = 15;
  int separators_ = 0;
  bool dropping_ = false;
  bool ends_with_c2_ = false;

  bool insert_ = false;
  bool origin_ = false;
  bool autowrap_ = true;
  bool reverse_screen_ = false;
  bool margins_set_ = false;
  int top_ = 0;
  int bottom_ = -1;
  std::array<char, 4> charsets_{'B', 'B', 'B', 'B'};
  int shift_ = 0;
  bool dim_ = false;
  bool conceal_ = false;
  Saved saved_;
  bool last_was_text_ = false;
  long last_text_start_ = -1;
};

}  // namespace vorlent
