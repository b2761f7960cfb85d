// S of the browser: the key search, which asks for a text and refills the page from the first
// record whose key is greater than or equal to it.
#include "browser/search.h"

#include <cstring>

#include "browser/browser_page.h"
#include "browser/browser_window.h"
#include "browser/page_shape.h"
#include "recmgr/data_segment.h"
#include "recmgr/record_manager_call.h"
#include "recmgr/record_operations.h"
#include "screen/frames.h"
#include "screen/line_editor.h"
#include "screen/text.h"
#include "screen/video.h"
#include "views/field_value.h"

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

// With typed fields chosen, a key of a number, date or time type takes the typed text as a
// value of its type.
bool SearchesByValue(int key_type) {
  return ThePc().choices().typedFields && IsTypedFieldType(key_type);
}

// The field of the view that holds a value of the key's type: the key's length and decimal
// places are the field's. Null when the view shows no field of that type.
const FieldDescription* KeyValueField(const ViewDescription& view) {
  const int count = view.fieldCount < kMaxFields ? view.fieldCount : kMaxFields;
  for (int i = 0; i < count; ++i) {
    if (view.fields[i].type == view.keyType && view.fields[i].length > 0) return &view.fields[i];
  }
  return nullptr;
}

// Reads the search text, without the blanks around it, as a value of the key's type into the
// start of the key buffer. False, with the key buffer untouched, for text that is no such
// value, or when no field of the view tells the key's length.
bool ReadKeyValue(const ViewDescription& view) {
  const FieldDescription* field = KeyValueField(view);
  const int length = field == nullptr ? 0 : ValueBytes(field->type, field->length);
  if (length <= 0 || length > kKeyBufferBytes) return false;
  char text[kSearchTextBytes];
  const char* start = search.searchText;
  while (*start == ' ') ++start;
  int n = static_cast<int>(strnlen(start, kSearchTextBytes - 1));
  while (n > 0 && start[n - 1] == ' ') --n;
  std::memcpy(text, start, static_cast<size_t>(n));
  text[n] = '\0';
  return ParseValue(text, view.keyType, length, field->places, TheRecordAccess.keyBuffer);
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
  KeyCode key;
  // A typed value that cannot be read beeps and leaves the prompt open on the text.
  while ((key = EditLine(27, 12, 1, 15, search.searchText, kSearchTextChars)) == keys::kEnter &&
         SearchesByValue(BrowsedView().keyType) && !ReadKeyValue(BrowsedView())) {
    Beep();
  }
  HideCursor();
  ThePc().ConsoleRestoreRect(kWindowLeft, kWindowTop, kSaveRight, kSaveBottom, search.saveArea);
  if (key == keys::kEsc) return 0;

  // Only text keys take the typed text (and, with typed fields chosen, the typed keys their
  // value, read above); any other key type searches from whatever the last record operation
  // left in the key buffer.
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
