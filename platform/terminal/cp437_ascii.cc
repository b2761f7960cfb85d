// The two tables, by ranges of code page 437.
#include "platform/terminal/cp437_ascii.h"

#include <cstring>

namespace vorlent {
namespace {

// 00h-1Fh: the graphic forms of the control codes (smileys, suits, arrows, triangles).
constexpr char kControls[] = " oo*****#o#mfdd*><|!PS_|^v><L-^v";
// 80h-FFh: accented letters, frames and blocks, Greek letters and signs.
constexpr char kHigh[] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFTOd8fen"
    "=+><()/~o..Vn2# ";
// B3h-DAh, single and double lines alike.
constexpr char kLines[] = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";

static_assert(sizeof kControls - 1 == 32 && sizeof kHigh - 1 == 128 && sizeof kLines - 1 == 40);

}  // namespace

char Cp437LineDrawing(uint8_t code) {
  if (code >= 0xB3 && code <= 0xDA) return kLines[code - 0xB3];
  switch (code) {
    case 0xB0:
      return 'h';  // light shade: board of squares
    case 0xB1:
    case 0xB2:
      return 'a';  // medium and dark shade: checker board
    case 0xDB:
      return '0';  // full block
    case 0xF8:
      return 'f';  // degree
    case 0xF1:
      return 'g';  // plus or minus
    case 0xF3:
      return 'y';  // less or equal
    case 0xF2:
      return 'z';  // greater or equal
    case 0xE3:
      return '{';  // pi
    case 0x9C:
      return '}';  // pound
    case 0x07:
    case 0xF9:
    case 0xFA:
      return '~';  // bullet
    case 0x04:
      return '`';  // diamond
    case 0x18:
      return '-';  // arrows: up, down, right, left
    case 0x19:
      return '.';
    case 0x1A:
      return '+';
    case 0x1B:
      return ',';
    default:
      return 0;
  }
}

char Cp437NearestAscii(uint8_t code) {
  if (code < 0x20) return kControls[code];
  if (code < 0x7F) return static_cast<char>(code);
  if (code == 0x7F) return '#';  // the house
  return kHigh[code - 0x80];
}

}  // namespace vorlent
