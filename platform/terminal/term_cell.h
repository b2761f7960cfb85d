// One cell of a terminal screen as the renderer draws it: its glyph in UTF-8 (a character and
// its combining marks), its width in columns and its style (colours and attributes). Both the
// PC's video memory and the tracked screen of the shell's program are turned into these cells.
#pragma once

#include <cstdint>
#include <cstring>

namespace vorlent {

struct TermColour {
  enum Kind : uint8_t { kDefault, kIndexed, kRgb };
  Kind kind = kDefault;
  uint8_t index = 0;  // kIndexed: 0..255
  uint8_t red = 0, green = 0, blue = 0;

  static TermColour Indexed(int i) { return {kIndexed, static_cast<uint8_t>(i), 0, 0, 0}; }
  static TermColour Rgb(int r, int g, int b) {
    return {kRgb, 0, static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
  }
  bool operator==(const TermColour& o) const {
    if (kind != o.kind) return false;
    if (kind == kIndexed) return index == o.index;
    if (kind == kRgb) return red == o.red && green == o.green && blue == o.blue;
    return true;
  }
};

struct TermStyle {
  enum Flag : uint8_t {
    kBold = 1,
    kUnderline = 2,
    kBlink = 4,
    kReverse = 8,
    kItalic = 16,
    kInvisible = 32,
    kStrike = 64,
    kDim = 128,
  };
  TermColour fg, bg;
  uint8_t flags = 0;
  // With kUnderline, how the line is drawn, as SGR 4:n takes it (2 double, 3 curly); 0 is the
  // terminal's plain underline.
  uint8_t underline_shape = 0;
  bool operator==(const TermStyle& o) const {
    return flags == o.flags && fg == o.fg && bg == o.bg && underline_shape == o.underline_shape;
  }
};

struct TermCell {
  static constexpr int kGlyphBytes = 14;
  char glyph[kGlyphBytes] = {' '};
  uint8_t length = 1;  // bytes of glyph
  uint8_t width = 1;   // 1, 2 for a wide character, 0 for the column a wide one covers
  // The glyph is a byte of the line-drawing set (ESC ( 0), shown as the terminal draws it.
  bool line_drawing = false;
  // A space the program wrote, where a blank cell is one an erase left: a line ends after the
  // last written cell, which a terminal that rewraps lines keeps.
  bool written_space = false;
  TermStyle style;

  void SetGlyph(const char* bytes, int n) {
    if (n > kGlyphBytes) n = kGlyphBytes;
    std::memcpy(glyph, bytes, static_cast<size_t>(n));
    length = static_cast<uint8_t>(n);
  }
  bool operator==(const TermCell& o) const {
    return length == o.length && width == o.width && line_drawing == o.line_drawing &&
           written_space == o.written_space && style == o.style &&
           std::memcmp(glyph, o.glyph, length) == 0;
  }
};

}  // namespace vorlent
