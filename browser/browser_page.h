// The page of display lines the browser shows, and the operations that build it: opening a
// view, the header lines, and one display line from the record the record manager stands on.
#pragma once

#include <cstdint>

#include "recmgr/record_operations.h"

namespace vorlent {

inline constexpr int kMaxPageLines = 15;
inline constexpr int kLineChars = 256;
inline constexpr int kLineBytes = kLineChars + 1;
inline constexpr int kMaxPasteChars = 128;

struct BrowserPage {
  char lines[kMaxPageLines][kLineBytes];
  char pasteValues[kMaxPageLines][kLineBytes];
  uint8_t positions[kMaxPageLines][kPagePositionSlotBytes];
  char headerLines[4][kLineBytes];
  int lineLength;
  int highlightLine;
  int columnOffset;
  uint8_t firstRecordPosition[kPositionSlotBytes];
  uint8_t lastRecordPosition[kPositionSlotBytes];
};

extern BrowserPage ThePage;

// What the browser keeps besides the page: the view it browses and where its window stands.
struct BrowserState {
  // The index of the view being browsed, kept across activations: -1 until the first
  // activation chose the default view.
  int currentView = -1;
  // The window's outer corners, set when it is drawn.
  int windowLeft = 0;
  int windowRight = 0;
  int windowTop = 0;
  int windowBottom = 0;
};

extern BrowserState TheBrowser;

// Opens the data file of the current view and builds the header lines and the first page.
// 0 on success; 1 when a record operation failed (its error has been shown).
int16_t OpenView();
void BuildHeaderLines();
// Builds line `line` from the record manager's current record, or an end-of-file line when the
// last status is 9.
void BuildDisplayLine(int line);
// Moves every line of the page up by one (the top line drops out, the bottom line stays as it
// was, to be built again) or down by one (the same at the other end).
void ShiftLinesUp();
void ShiftLinesDown();
// At most 128 characters of the NUL-terminated text at `source`, at most `length` of them.
const char* CopyFieldText(const uint8_t* source, int length);
// At most the first 128 characters of `source`.
const char* CopyKeyText(const char* source);

}  // namespace vorlent
