// Rows of the simulated PC's video memory as text and as attributes (see screen_rows.h).
#include "tests/support/screen_rows.h"

namespace vorlent::testing {

// A video cell is one word with the character in its low byte, so the mask drops the attribute.
std::string RowText(const SimulatedPc& pc, int row, int first, int last) {
  std::string s;
  for (int c = first; c <= last; ++c)
    s.push_back(static_cast<char>(pc.VideoCell(0, row, c) & 0xFF));
  return s;
}

std::string RowAttributes(const SimulatedPc& pc, int row, int first, int last) {
  std::string s;
  for (int c = first; c <= last; ++c) s.push_back(static_cast<char>(pc.VideoCell(0, row, c) >> 8));
  return s;
}

// Returned as an int from 0 to 255, so attributes of 80h and above do not turn negative in a
// comparison.
int CellAttribute(const SimulatedPc& pc, int row, int column) {
  return pc.VideoCell(0, row, column) >> 8;
}

int CellChar(const SimulatedPc& pc, int row, int column) {
  return pc.VideoCell(0, row, column) & 0xFF;
}

void FillScreenWithPattern(SimulatedPc& pc) {
  int rows = pc.text_rows();
  int columns = pc.columns();
  uint16_t seg = pc.video_segment();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      // Characters run from 'A' to 'z' (65 + 57 = 122), so no cell is blank; row 1 starts with
      // 'H'.
      uint8_t ch = static_cast<uint8_t>('A' + (r * 7 + c) % 58);
      // Attributes run from 01h to 7Eh, so none is zero and the blink bit stays clear.
      uint8_t attr = static_cast<uint8_t>(0x01 + (r * 3 + c) % 0x7E);
      // Each cell takes two bytes, row after row: in 80 columns, row 1 starts at offset 160.
      pc.WriteWord(seg, static_cast<uint16_t>((r * columns + c) * 2),
                   static_cast<uint16_t>(attr << 8 | ch));
    }
  }
}

// Two bytes per cell give 4000 bytes for 80 by 25, so a change of screen size also makes snapshots
// differ.
std::string ScreenSnapshot(const SimulatedPc& pc) {
  std::string s;
  for (int r = 0; r < pc.text_rows(); ++r) {
    for (int c = 0; c < pc.columns(); ++c) {
      uint16_t cell = pc.VideoCell(0, r, c);
      s.push_back(static_cast<char>(cell & 0xFF));
      s.push_back(static_cast<char>(cell >> 8));
    }
  }
  return s;
}

}  // namespace vorlent::testing
