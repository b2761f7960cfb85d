// PC attributes as terminal styles: the PC's colour order against ANSI's, bright backgrounds
// against blinking, and the monochrome adapter's meanings on a terminal without colours.
#include "platform/terminal/pc_colours.h"

#include <gtest/gtest.h>

namespace vorlent {
namespace {

TEST(PcColours, ThePcsColourNumbersBecomeTheSameColoursInAnsisOrder) {
  // PC: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8-15 bright.
  // ANSI: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white, 8-15 bright.
  const int ansi_of_pc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) {
    EXPECT_EQ(PcToAnsiColour(pc), ansi_of_pc[pc]) << pc;
    EXPECT_EQ(AnsiToPcColour(ansi_of_pc[pc]), pc) << pc;
    TermStyle s = PcAttributeStyle(static_cast<uint8_t>(pc), false, true, 256);
    EXPECT_TRUE(s.fg == TermColour::Indexed(ansi_of_pc[pc])) << pc;
    EXPECT_TRUE(s.bg == TermColour::Indexed(0)) << pc;
    // The nearest PC colour to each of the terminal's 16 is that colour itself.
    EXPECT_EQ(NearestPcColour(TermColour::Indexed(ansi_of_pc[pc]), -1), pc) << pc;
  }
}

TEST(PcColours, AttributesOnColourTerminals) {
  struct Case {
    const char* name;
    uint8_t attribute;
    bool bright_backgrounds;
    int colours;
    int fg, bg;  // ANSI indices
    uint8_t flags;
  } cases[] = {
      {"yellow on blue", 0x1E, true, 256, 11, 4, 0},
      {"light grey on red", 0x47, true, 16, 7, 1, 0},
      {"brown on cyan", 0x36, true, 16, 3, 6, 0},
      {"bright white on light grey: a bright background", 0xFF, true, 16, 15, 15, 0},
      {"bit 7 before bright backgrounds blinks", 0xF0, false, 256, 0, 7, TermStyle::kBlink},
      {"eight colours: intensity is bold", 0x1E, true, 8, 3, 4, TermStyle::kBold},
      {"eight colours: a bright background is lost", 0x9F, true, 8, 7, 4, TermStyle::kBold},
  };
  for (const Case& c : cases) {
    TermStyle s = PcAttributeStyle(c.attribute, false, c.bright_backgrounds, c.colours);
    EXPECT_TRUE(s.fg == TermColour::Indexed(c.fg)) << c.name << ": fg " << int(s.fg.index);
    EXPECT_TRUE(s.bg == TermColour::Indexed(c.bg)) << c.name << ": bg " << int(s.bg.index);
    EXPECT_EQ(s.flags, c.flags) << c.name;
  }
}

TEST(PcColours, MonochromeAttributesOnATerminalWithoutColours) {
  struct Case {
    const char* name;
    uint8_t attribute;
    bool bright_backgrounds;
    uint8_t flags;
  } cases[] = {
      {"normal", 0x07, true, 0},
      {"reverse", 0x70, true, TermStyle::kReverse},
      {"intense", 0x0F, true, TermStyle::kBold},
      {"underline", 0x01, true, TermStyle::kUnderline},
      {"intense underline", 0x09, true, TermStyle::kUnderline | TermStyle::kBold},
      {"invisible", 0x00, true, TermStyle::kInvisible},
      {"blinking", 0x87, false, TermStyle::kBlink},
      {"bit 7 with bright backgrounds does not blink", 0x87, true, 0},
  };
  for (const Case& c : cases) {
    TermStyle s = PcAttributeStyle(c.attribute, true, c.bright_backgrounds, 0);
    EXPECT_EQ(s.flags, c.flags) << c.name;
    EXPECT_TRUE(s.fg == TermColour()) << c.name;
    EXPECT_TRUE(s.bg == TermColour()) << c.name;
  }
}

}  // namespace
}  // namespace vorlent
