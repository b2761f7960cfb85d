// Cells of text video memory, addressed by cell number (row * 80 + column) from the start that
// VideoState records. A cell outside the adapter's memory reads as 0 and is never written: the
// toolkit's writers do not clip, so this is where a stray coordinate stops.
#pragma once

#include <cstdint>

#include "screen/video.h"

namespace vorlent {

inline constexpr int kScreenColumns = 80;

inline bool CellOffset(int32_t cell, uint16_t* offset) {
  int32_t at = static_cast<int32_t>(TheVideoState.videoOffset) + cell * 2;
  if (cell < 0 || at > 0xFFFE) return false;
  *offset = static_cast<uint16_t>(at);
  return true;
}

inline void StoreCell(int32_t cell, ScreenCell value) {
  uint16_t offset;
  if (CellOffset(cell, &offset)) ThePc().WriteWord(TheVideoState.videoSegment, offset, value);
}

inline ScreenCell LoadCell(int32_t cell) {
  uint16_t offset;
  return CellOffset(cell, &offset) ? ThePc().ReadWord(TheVideoState.videoSegment, offset) : 0;
}

inline int32_t CellAt(int32_t column, int32_t row) {
  return row * kScreenColumns + column;
}

}  // namespace vorlent
