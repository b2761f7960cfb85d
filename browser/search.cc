// S of the browser: the key search, which asks for a text and refills the page from the first
// record whose key is greater than or equal to it.
#include "browser/search.h"

#include <cstring>

#include "browser/browser_page.h"
#include "browser/browser_window.h"
#include "browser/page_shape.h"
#include "recmgr/record_manager_call.h"
#include "recmgr/record_operations.h"
#include "screen/frames.h"
#include "screen/line_editor.h"
#include "screen/text.h"
#include "screen/video.h"

namespace vorlent {
namespace {

constexpr int kSearchTextBytes = 81;
constexpr int kSearchTextChars = 40;
// The search window, 58 by 3 centred on 80 by 25, and its shadow.
constexpr int kWindowLeft = 11;
constexpr int kWindowRight = 68;
constexpr int kWindowTop = 11;
constexpr int kWindowBottom = 13;
constexpr int kSaveRight = kWindowRight + 1;
constexpr int kSaveBottom = kWindowBottom + 1;

struct SearchState {
  char searchText[kSearchTextBytes];
  ScreenCell saveArea[(kSaveRight - kWindowLeft + 1) * (kSaveBottom - kWindowTop + 1)];
};

SearchState search;

bool SearchesByText(int key_type) {
  return key_type == 0 || key_type == 11;
}

// Refills the page from the record found: on the top line, unless the file ends within the
// page.
void FillPageFromFound() {
  int rows = PageRows();
  ThePage.highlightLine = 0;
  BuildDisplayLine(0);

  int lastRecordLine = -1;
  for (int line = 1; line < rows; ++line) {
    RecordGetNext();
    if (!LastStatusTolerated()) return;
    BuildDisplayLine(line);
    if (TheRecordAccess.status == kStatusEndOfFile && lastRecordLine == -1) {
      lastRecordLine = line - 1;
    }
  }

  if (TheRecordAccess.status == kStatusEndOfFile) {
    // The file ended within the page: go back to the record found, then bring the records
    // before it in at the top until the last record stands on the bottom line.
    for (int i = 0; i < lastRecordLine; ++i) RecordGetPrevious();
    TheRecordAccess.status = 0;
    for (int n = 0; TheRecordAccess.status != kStatusEndOfFile && n < rows - lastRecordLine - 1;
         ++n) {
      RecordGetPrevious();
      if (TheRecordAccess.status == kStatusEndOfFile) break;
      ShiftLinesDown();
      BuildDisplayLine(0);
      ++ThePage.highlightLine;
    }
  }
  DrawPage();
  DrawEndMarkers();
}

}  // namespace

int16_t SearchByKey() {
  search.searchText[0] = '\0';
  PrepareScreen();
  ThePc().ConsoleSaveRect(kWindowLeft, kWindowTop, kSaveRight, kSaveBottom, search.saveArea);
  ExplodeFrame(kWindowLeft, kWindowTop, kWindowRight, kWindowBottom, 30, kDimmingShadow,
               kDoubleLineStyle, 0x1F00, "");
  WriteText(13, 12, "Search string ", 14, 1, 7, 0);
  KeyCode key = EditLine(27, 12, 1, 15, search.searchText, kSearchTextChars);
  HideCursor();
  ThePc().ConsoleRestoreRect(kWindowLeft, kWindowTop, kSaveRight, kSaveBottom, search.saveArea);
  if (key == keys::kEsc) return 0;

  // Only text keys take the typed text; any other key type searches from whatever the last
  // record operation left in the key buffer.
  if (SearchesByText(BrowsedView().keyType)) {
    const char* key_text = CopyKeyText(search.searchText);
    std::memcpy(TheRecordAccess.keyBuffer, key_text, std::strlen(key_text) + 1);
  }
  if (RecordGetGreaterOrEqual() != 0) return 1;
  if (TheRecordAccess.status == kStatusEndOfFile) RecordGetLast();
  FillPageFromFound();
  return 0;
}

}  // namespace vorlent
