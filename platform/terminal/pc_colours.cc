// The PC and ANSI colour numbering and the 256-colour palette's values.
#include "platform/terminal/pc_colours.h"

namespace vorlent {
namespace {

// PC colour n is ANSI colour kPcToAnsi[n]: the blue and red bits are swapped.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The usual values of the 16 basic colours (xterm's defaults).
constexpr uint8_t kBasicRgb[16][3] = {
    {0, 0, 0},     {205, 0, 0},     {0, 205, 0},     {205, 205, 0},   {0, 0, 238}, {205, 0, 205},
    {0, 205, 205}, {229, 229, 229}, {127, 127, 127}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {92, 92, 255}, {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

}  // namespace

// Only the low four bits count, so the table index stays in range for any int. Bit 3, the
// intensity, passes through: PC 9 gives 4 + 8 = 12.
int PcToAnsiColour(int pc) {
  return kPcToAnsi[pc & 7] + (pc & 8);
}
int AnsiToPcColour(int ansi) {
  return kPcToAnsi[ansi & 7] + (ansi & 8);
}  // its own inverse

TermStyle PcAttributeStyle(uint8_t attribute, bool monochrome, bool bright_backgrounds,
                           int colours) {
  TermStyle s;
  bool high_bit = (attribute & 0x80) != 0;
  if (high_bit && !bright_backgrounds) s.flags |= TermStyle::kBlink;
  // Here the attribute becomes flags alone and both colours keep the style's defaults. A blink
  // flag set above stays.
  if (monochrome || colours < 8) {
    int fg = attribute & 0x07;
    int bg = (attribute >> 4) & 0x07;
    if (fg == 0 && bg == 0) {
      s.flags |= TermStyle::kInvisible;
    } else if (fg == 0 && bg == 7) {
      s.flags |= TermStyle::kReverse;
    } else if (fg == 1 && monochrome) {
      // Foreground 1 underlines only with the monochrome meanings; otherwise it is plain blue,
      // which has no flag here.
      s.flags |= TermStyle::kUnderline;
    }
    if (attribute & 0x08) s.flags |= TermStyle::kBold;
    return s;
  }
  int fg = PcToAnsiColour(attribute & 0x0F);
  // Bit 7 is masked off before the table and added back as 8, so 0x90 with bright backgrounds
  // gives 4 + 8 = 12.
  int bg = PcToAnsiColour((attribute >> 4) & 0x07) + (high_bit && bright_backgrounds ? 8 : 0);
  if (colours < 16) {
    // Eight colours: intensity becomes bold for the foreground and is lost for the background.
    if (fg >= 8) s.flags |= TermStyle::kBold;
    fg &= 7;
    bg &= 7;
  }
  s.fg = TermColour::Indexed(fg);
  s.bg = TermColour::Indexed(bg);
  return s;
}

void XtermColourRgb(int index, int* r, int* g, int* b) {
  index &= 0xFF;
  if (index < 16) {
    *r = kBasicRgb[index][0];
    *g = kBasicRgb[index][1];
    *b = kBasicRgb[index][2];
  } else if (index < 232) {
    int i = index - 16;
    // Cube steps are 0, 95, 135, 175, 215, 255. Index 208 gives i = 192, steps 5, 2, 0, hence 255,
    // 135, 0.
    auto level = [](int v) { return v == 0 ? 0 : 55 + v * 40; };
    *r = level(i / 36);
    *g = level((i / 6) % 6);
    *b = level(i % 6);
  } else {
    *r = *g = *b = 8 + (index - 232) * 10;
  }
}

int NearestPcColour(const TermColour& colour, int fallback) {
  if (colour.kind == TermColour::kDefault) return fallback;
  // The basic 16 map by number, without measuring distance.
  if (colour.kind == TermColour::kIndexed && colour.index < 16) return AnsiToPcColour(colour.index);
  int r, g, b;
  if (colour.kind == TermColour::kIndexed) {
    XtermColourRgb(colour.index, &r, &g, &b);
  } else {
    r = colour.red;
    g = colour.green;
    b = colour.blue;
  }
  int best = 0;
  long best_distance = -1;
  for (int ansi = 0; ansi < 16; ++ansi) {
    long dr = r - kBasicRgb[ansi][0], dg = g - kBasicRgb[ansi][1], db = b - kBasicRgb[ansi][2];
    long d = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the lower ANSI index on a tie; -1 lets the first colour in.
    if (best_distance < 0 || d < best_distance) {
      best = ansi;
      best_distance = d;
    }
  }
  // The table searched is in ANSI order, so pure red, found at 9, returns as PC 12.
  return AnsiToPcColour(best);
}

}  // namespace vorlent
