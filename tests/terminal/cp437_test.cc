// Code page 437 as the terminal shows it and as the tracked screen is read back.
#include "platform/terminal/cp437.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/terminal/cp437_ascii.h"

namespace vorlent {
namespace {

// Checks how PC character codes become Unicode and come back, how Unicode becomes UTF-8 bytes, and
// which fallbacks a terminal with one byte per character gets. Round trips and a full table cover
// the Unicode mapping, and sampled cases pin down single glyphs. The fallbacks are compared with
// samples first and then held to a printable range over all 256 codes, since a control character
// among them would disturb the terminal.
TEST(Cp437, EveryCodeHasItsOwnGlyphAndReadsBackAsItself) {
  std::set<char32_t> seen;
  // Starts at 1 because code 0 shows the same blank as 20h and so cannot read back as itself.
  for (int code = 1; code < 256; ++code) {
    char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(code));
    EXPECT_NE(cp, 0u) << code;
    EXPECT_TRUE(seen.insert(cp).second) << "code " << code << " shares its glyph";
    EXPECT_EQ(UnicodeToCp437(cp), code) << code;
  }
  EXPECT_EQ(Cp437ToUnicode(0), U' ');  // NUL shows blank, as on a PC
}

TEST(Cp437, TheWholeCodePageRowByRow) {
  // Row n holds codes n0h to nFh; 00h shows blank and FFh is the no-break space.
  const char32_t* rows[16] = {
      U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼", U"►◄↕‼¶§▬↨↑↓→←∟↔▲▼",  U" !\"#$%&'()*+,-./", U"0123456789:;<=>?",
      U"@ABCDEFGHIJKLMNO", U"PQRSTUVWXYZ[\\]^_", U"`abcdefghijklmno",  U"pqrstuvwxyz{|}~⌂",
      U"ÇüéâäàåçêëèïîìÄÅ", U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",  U"áíóúñÑªº¿⌐¬½¼¡«»",  U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
      U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧", U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",  U"αßΓπΣσµτΦΘΩδ∞φε∩",  U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",
  };
  for (int code = 0; code < 256; ++code) {
    // The high hex digit picks the row and the low one the column: E1h is row 14, column 1, which
    // is ß.
    EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(code)), rows[code / 16][code % 16])
        << std::hex << code;
  }
}

TEST(Cp437, GraphicFormsOfControlCodes) {
  struct Case {
    uint8_t code;
    char32_t glyph;
  } cases[] = {
      {0x01, U'☺'}, {0x07, U'•'}, {0x0D, U'♪'}, {0x10, U'►'},      {0x1B, U'←'}, {0x1E, U'▲'},
      {0x1F, U'▼'}, {0x7F, U'⌂'}, {0x82, U'é'}, {0xB0, U'░'},      {0xC9, U'╔'}, {0xCD, U'═'},
      {0xDB, U'█'}, {0xE1, U'ß'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.code), c.glyph) << int(c.code);
}

TEST(Cp437, CharactersOutsideTheCodePageHaveNoCode) {
  // -1 lies outside 0 to 255, so it cannot be mistaken for a code.
  for (char32_t cp : {U'€', U'中', U'ő', U'\U0001F600'}) EXPECT_EQ(UnicodeToCp437(cp), -1);
}

TEST(Cp437, Utf8Encoding) {
  struct Case {
    char32_t cp;
    const char* utf8;
  } cases[] = {
      {U'A', "A"}, {U'é', "\xC3\xA9"}, {U'═', "\xE2\x95\x90"}, {U'\U0001F600', "\xF0\x9F\x98\x80"}};
  for (const Case& c : cases) {
    // Four bytes is the longest UTF-8 form. The string is built from the returned length, so no
    // terminator is needed.
    char out[4];
    size_t n = EncodeUtf8(c.cp, out);
    EXPECT_EQ(std::string(out, n), c.utf8);
  }
}

TEST(Cp437OnASingleByteTerminal, FramesAreLineDrawingAndEveryOtherGlyphPlainAscii) {
  struct Case {
    uint8_t code;
    char line_drawing;
    char ascii;
  } cases[] = {
      {0xC9, 'l', '+'}, {0xCD, 'q', '='}, {0xBB, 'k', '+'}, {0xBA, 'x', '|'},  // ╔═╗║
      {0xC8, 'm', '+'}, {0xBC, 'j', '+'}, {0xDA, 'l', '+'}, {0xC4, 'q', '-'},  // ╚╝┌─
      {0xC7, 't', '+'}, {0xB6, 'u', '+'}, {0xC5, 'n', '+'}, {0xB3, 'x', '|'},  // ╟╢┼│
      {0xB2, 'a', '#'}, {0xDB, '0', '#'}, {0x1E, 0, '^'},   {0x1F, 0, 'v'},    // ▓█▲▼
      {0xFE, 0, '#'},   {0x81, 0, 'u'},   {0x9A, 0, 'U'},   {0xE1, 0, 'B'},    // ■üÜß
      {'A', 0, 'A'},    {0x00, 0, ' '},   {0xFF, 0, ' '},   {0x7F, 0, '#'},
  };
  // A line_drawing of 0 means that the glyph has no line-drawing form, as for ▲, which leaves just
  // the ASCII one.
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437LineDrawing(c.code), c.line_drawing) << int(c.code);
    EXPECT_EQ(Cp437NearestAscii(c.code), c.ascii) << int(c.code);
  }
  for (int code = 0; code < 256; ++code) {
    char a = Cp437NearestAscii(static_cast<uint8_t>(code));
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << code;
    char d = Cp437LineDrawing(static_cast<uint8_t>(code));
    // Either 0 for none or a visible character; the ASCII form may also be a space, as for 00h.
    EXPECT_TRUE(d == 0 || (d > 0x20 && d < 0x7F)) << code;
  }
}

}  // namespace
}  // namespace vorlent
