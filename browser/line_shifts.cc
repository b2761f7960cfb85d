// Moving lines within the page: each line's text, paste value and record position move together,
// the position as its first 4 bytes only.
#include <cassert>
#include <cstring>

#include "browser/browser_page.h"
#include "browser/page_shape.h"

namespace vorlent {
namespace {

void CopyLine(int to, int from) {
  assert(to >= 0 && to < kMaxPageLines && from >= 0 && from < kMaxPageLines);
  std::memcpy(ThePage.lines[to], ThePage.lines[from], kLineBytes);
  std::memcpy(ThePage.pasteValues[to], ThePage.pasteValues[from], kLineBytes);
  std::memcpy(ThePage.positions[to], ThePage.positions[from], kRecordPositionBytes);
}

}  // namespace

void ShiftLinesUp() {
  for (int i = 0; i <= PageRows() - 2; ++i) CopyLine(i, i + 1);
}

void ShiftLinesDown() {
  for (int i = PageRows() - 1; i >= 1; --i) {
    CopyLine(i, i - 1);
  }
}

}  // namespace vorlent
