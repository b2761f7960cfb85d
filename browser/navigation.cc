// The movement keys of the browser. The page is a window of consecutive records in key order;
// the record manager has one current record, and lastDirection tells at which end of the page
// it stands (Forward: the lowest record line, Backward: the top line). Every move that brings
// a record in starts from that end, walking the record manager across the page first when the
// direction changes. Only the end-of-file status stops a line or page move.
#include "browser/navigation.h"

#include <cassert>

#include "browser/browser_page.h"
#include "browser/browser_window.h"
#include "browser/page_shape.h"
#include "recmgr/record_manager_call.h"
#include "recmgr/record_operations.h"

namespace vorlent {
namespace {

bool AtEndOfFile() {
  return TheRecordAccess.status == kStatusEndOfFile;
}

void MoveBar(int line) {
  assert(line >= 0 && line < PageRows());
  DrawDisplayLine(ThePage.highlightLine, false);
  ThePage.highlightLine = line;
  DrawDisplayLine(line, true);
}

// Carries the record manager from one end of the page to the other.
void Walk(int16_t (*step)()) {
  assert(PageRows() >= 1 && PageRows() <= kMaxPageLines);
  for (int i = 0; i < PageRows() - 1; ++i) step();
}

// Scrolls the page by at most `limit` records in one direction; the loop looks at the last
// status before its first step, so an end of file met while walking moves nothing.
void ScrollRecords(int limit, bool down) {
  int rows = PageRows();
  for (int n = 0; !AtEndOfFile() && n < limit; ++n) {
    down ? RecordGetNext() : RecordGetPrevious();
    if (AtEndOfFile()) break;
    if (down) {
      ShiftLinesUp();
      BuildDisplayLine(rows - 1);
    } else {
      ShiftLinesDown();
      BuildDisplayLine(0);
    }
  }
}

void Redraw() {
  DrawPage();
  DrawEndMarkers();
}

int RightmostOffset() {
  return ThePage.lineLength - 2 - WindowWidth();
}

bool CanScrollRight() {
  return ThePage.columnOffset + WindowWidth() < ThePage.lineLength - 2;
}

void SetColumnOffset(int offset) {
  ThePage.columnOffset = offset;
  DrawPage();
}

}  // namespace

void HighlightTop() {
  if (ThePage.highlightLine != 0) MoveBar(0);
}

void HighlightBottom() {
  int bottom = PageRows() - 1;
  if (ThePage.highlightLine != bottom) MoveBar(bottom);
}

void LineDown() {
  int rows = PageRows();
  if (ThePage.highlightLine < rows - 1) {
    MoveBar(ThePage.highlightLine + 1);
    return;
  }
  if (TheRecordAccess.lastDirection == LastDirection::kBackward) Walk(RecordGetNext);
  RecordGetNext();
  if (AtEndOfFile()) {
    DrawEndMarkers();
    return;
  }
  ShiftLinesUp();
  BuildDisplayLine(rows - 1);
  Redraw();
}

void LineUp() {
  if (ThePage.highlightLine >= 1) {
    MoveBar(ThePage.highlightLine - 1);
    return;
  }
  if (TheRecordAccess.lastDirection == LastDirection::kForward) Walk(RecordGetPrevious);
  RecordGetPrevious();
  if (AtEndOfFile()) {
    DrawEndMarkers();
    return;
  }
  ShiftLinesDown();
  BuildDisplayLine(0);
  Redraw();
}

void PageDown() {
  if (TheRecordAccess.lastDirection == LastDirection::kBackward) Walk(RecordGetNext);
  ScrollRecords(PageRows(), true);
  Redraw();
}

void PageUp() {
  if (TheRecordAccess.lastDirection == LastDirection::kForward) Walk(RecordGetPrevious);
  ScrollRecords(PageRows(), false);
  Redraw();
}

void FirstPage() {
  if (RecordGetFirst() != 0) return;
  BuildDisplayLine(0);
  for (int line = 1; line < PageRows(); ++line) {
    RecordGetNext();
    if (!LastStatusTolerated()) return;
    BuildDisplayLine(line);
  }
  DrawPage();
  HighlightTop();
  DrawEndMarkers();
}

void LastPage() {
  if (RecordGetLast() != 0) return;
  int rows = PageRows();
  BuildDisplayLine(rows - 1);
  for (int line = rows - 2; line >= 0; --line) {
    RecordGetPrevious();
    if (!LastStatusTolerated()) return;
    BuildDisplayLine(line);
  }
  DrawPage();
  HighlightBottom();
  DrawEndMarkers();
}

void ScrollLeft() {
  if (ThePage.columnOffset > 0) SetColumnOffset(ThePage.columnOffset - 1);
}

void ScrollRight() {
  if (CanScrollRight()) SetColumnOffset(ThePage.columnOffset + 1);
}

void ScrollLeftTen() {
  if (ThePage.columnOffset <= 0) return;
  int offset = ThePage.columnOffset - 10;
  SetColumnOffset(offset <= 0 ? 0 : offset);
}

void ScrollRightTen() {
  if (!CanScrollRight()) return;
  int offset = ThePage.columnOffset + 10;
  SetColumnOffset(offset + WindowWidth() >= ThePage.lineLength - 2 ? RightmostOffset() : offset);
}

void ScrollLeftEnd() {
  if (ThePage.columnOffset > 0) SetColumnOffset(0);
}

void ScrollRightEnd() {
  if (CanScrollRight()) SetColumnOffset(RightmostOffset());
}

}  // namespace vorlent
