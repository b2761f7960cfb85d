// PickList: a framed, centred list of up to ten entries, five visible at a time, with a
// highlight bar moved by the cursor keys. It saves the cells under its box and shadow when it
// opens and puts them back before it returns, so the caller's screen is left as it was.
//
// Several columns: Vorlent itself uses one. With more, the box keeps five visible entries,
// laid out row by row, and each column takes entry width + 2 cells (scroll mark, separator,
// text), so the box is columns * (entry width + 2) + 2 cells wide and as many entry rows high
// as the five entries need; with one column both equal the one-column layout. Up and Down move
// by a row (columns entries), Right and Left go round within the row. Home, End, the paging
// keys and Ctrl+Home/Ctrl+End work on entries as with one column.
#include "screen/pick_list.h"

#include <cstring>

#include "screen/frames.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/video_memory.h"

namespace vorlent {
namespace {

constexpr int kMaxEntries = 10;
constexpr int kEntryBytes = 21;
constexpr int kTitleBytes = 22;
constexpr int kMaxColumns = 5;  // the spacing of columns is defined for five
constexpr int16_t kPageEntries = 5;
constexpr int16_t kPauseMs = 60;

constexpr uint8_t kNormalColour = 0x1F;
constexpr uint8_t kHighlightColour = 0xF0;
constexpr uint8_t kNormalMono = 0x07;
constexpr uint8_t kHighlightMono = 0x70;

constexpr uint8_t kUpMark = 30;      // ▲
constexpr uint8_t kDownMark = 31;    // ▼
constexpr uint8_t kSeparator = 179;  // │

struct PickListState {
  char title[kTitleBytes];
  char entries[kMaxEntries][kEntryBytes];
  int16_t entryCount;
  int16_t entryWidth;
  int16_t columns;
  int16_t top;
  int16_t selection;
  int16_t shown;
  int16_t left, right, topRow, bottomRow;
  ScreenCell saved[80 * 25];
};

PickListState list;

// Gives the cells of entry `index`'s text and bar the normal or the highlighted attribute.
void PaintEntry(int16_t index, bool highlighted) {
  if (index < 0 || index >= list.entryCount) return;
  uint8_t attribute = IsMonochrome() ? (highlighted ? kHighlightMono : kNormalMono)
                                     : (highlighted ? kHighlightColour : kNormalColour);
  int16_t relative = static_cast<int16_t>(index - list.top);
  int16_t row = static_cast<int16_t>(list.topRow + 3 + relative / list.columns);
  int16_t column =
      static_cast<int16_t>(list.left + 3 + (relative % list.columns) * (list.entryWidth + 2));
  for (int16_t i = 0; i < list.entryWidth; ++i) {
    int32_t cell = CellAt(column + i, row);
    StoreCell(cell, static_cast<ScreenCell>((LoadCell(cell) & 0xFF) | (attribute << 8)));
  }
}

void WriteNormal(int16_t column, int16_t row, const char* text) {
  WriteText(column, row, text, 15, 1, 7, 0);
}

void WriteNormalChar(int16_t column, int16_t row, uint8_t c) {
  char text[2] = {static_cast<char>(c), '\0'};
  WriteNormal(column, row, text);
}

void DrawList() {
  if (list.top < 0) list.top = 0;
  ExplodeFrame(list.left, list.topRow, list.right, list.bottomRow, kPauseMs, kDimmingShadow,
               kDoubleLineStyle, 0x1F00, "");

  int16_t separatorRow = static_cast<int16_t>(list.topRow + 2);
  WriteNormalChar(list.left, separatorRow, 204);  // ╠
  for (int16_t c = static_cast<int16_t>(list.left + 1); c < list.right; ++c) {
    WriteNormalChar(c, separatorRow, 205);  // ═
  }
  WriteNormalChar(list.right, separatorRow, 185);  // ╣

  char title[kTitleBytes];
  std::strcpy(title, list.title);
  int16_t room = static_cast<int16_t>(list.right - list.left - 2);
  if (room < 0) room = 0;
  if (static_cast<int16_t>(std::strlen(title)) > room) title[room] = '\0';
  int16_t length = static_cast<int16_t>(std::strlen(title));
  WriteText(static_cast<int16_t>(list.left + (list.right - list.left - length) / 2),
            static_cast<int16_t>(list.topRow + 1), title, 14, 1, 7, 0);

  for (int16_t i = list.top; i < list.top + kPageEntries && i < list.entryCount; ++i) {
    int16_t relative = static_cast<int16_t>(i - list.top);
    int16_t row = static_cast<int16_t>(list.topRow + 3 + relative / list.columns);
    int16_t column =
        static_cast<int16_t>(list.left + 1 + (relative % list.columns) * (list.entryWidth + 2));
    // The whole slot, mark and separator included, so that no cell of the bar keeps the
    // frame's fill, which is 1Fh on a monochrome screen too.
    WriteNormal(column, row, Spaces(static_cast<int16_t>(list.entryWidth + 2)));
    if (i == list.top && list.top != 0) WriteNormalChar(column, row, kUpMark);
    if (i == list.top + kPageEntries - 1 && i < list.entryCount - 1) {
      WriteNormalChar(column, row, kDownMark);
    }
    WriteNormalChar(static_cast<int16_t>(column + 1), row, kSeparator);
    // An entry longer than its bar is cut so that it never runs over the frame.
    char text[kEntryBytes];
    std::strcpy(text, list.entries[i]);
    if (static_cast<int16_t>(std::strlen(text)) > list.entryWidth) text[list.entryWidth] = '\0';
    WriteNormal(static_cast<int16_t>(column + 2), row, text);
  }
  PaintEntry(list.selection, true);
}

void MoveSelection(int16_t to) {
  PaintEntry(list.selection, false);
  list.selection = to;
  PaintEntry(list.selection, true);
}

void Scroll(int16_t top, int16_t selection) {
  list.top = top;
  list.selection = selection;
  DrawList();
}

void CopyArguments(const char* const* entries, const char* title, int16_t last_index,
                   int16_t columns, int16_t entry_width) {
  std::memset(list.title, 0, sizeof list.title);
  if (title != nullptr) std::strncpy(list.title, title, kTitleBytes - 1);
  list.entryCount = 0;
  for (int16_t i = 0; i <= last_index && i < kMaxEntries; ++i) {
    std::memset(list.entries[i], 0, kEntryBytes);
    if (entries != nullptr && entries[i] != nullptr) {
      std::strncpy(list.entries[i], entries[i], kEntryBytes - 1);
    }
    ++list.entryCount;
  }
  // Out-of-range shapes are brought into the range the box can show on an 80-column screen:
  // the box (two frame columns and entry width + 2 per column) and its shadow column beside it
  // must fit in 80 columns, or the shadow would wrap onto the next row, outside the cells saved.
  if (columns < 1) columns = 1;
  if (columns > kMaxColumns) columns = kMaxColumns;
  int16_t widest = static_cast<int16_t>((80 - 2 - 1) / columns - 2);
  if (entry_width < 1) entry_width = 1;
  if (entry_width > widest) entry_width = widest;
  list.columns = columns;
  list.entryWidth = entry_width;
}

void Layout() {
  list.shown = list.entryCount < kPageEntries ? list.entryCount : kPageEntries;
  int16_t entryRows = static_cast<int16_t>((list.shown + list.columns - 1) / list.columns);
  int16_t width = static_cast<int16_t>(list.columns * (list.entryWidth + 2) + 2);
  list.left = static_cast<int16_t>((80 - width) / 2);
  list.right = static_cast<int16_t>(list.left + width - 1);
  list.topRow = static_cast<int16_t>((25 - (entryRows + 4)) / 2);
  list.bottomRow = static_cast<int16_t>(list.topRow + entryRows + 3);
}

// The visible entries of the selection's row: first and last index.
void SelectionRow(int16_t* first, int16_t* last) {
  int16_t relative = static_cast<int16_t>(list.selection - list.top);
  *first = static_cast<int16_t>(list.top + relative - relative % list.columns);
  *last = static_cast<int16_t>(*first + list.columns - 1);
  int16_t lastVisible = static_cast<int16_t>(list.top + list.shown - 1);
  if (*last > lastVisible) *last = lastVisible;
  if (*last > list.entryCount - 1) *last = static_cast<int16_t>(list.entryCount - 1);
}

void Restore() {
  ThePc().ConsoleRestoreRect(list.left, list.topRow, list.right + 1, list.bottomRow + 1,
                             list.saved);
}

}  // namespace

int16_t PickList(const char* const* entries, const char* title, int16_t last_index, int16_t columns,
                 int16_t entry_width) {
  SelectVideoMemory();
  CopyArguments(entries, title, last_index, columns, entry_width);
  Layout();
  PrepareScreen();
  ThePc().ConsoleSaveRect(list.left, list.topRow, list.right + 1, list.bottomRow + 1, list.saved);
  list.top = 0;
  list.selection = 0;
  DrawList();

  const int16_t step = list.columns;
  const int16_t count = list.entryCount;
  for (;;) {
    switch (ReadKey()) {
      case keys::kEnter:
        Restore();
        // Nothing to choose from an empty list.
        return count > 0 ? list.selection : static_cast<int16_t>(-1);
      case keys::kEsc:
        Restore();
        return -1;
      case keys::kHome:
        MoveSelection(list.top);
        break;
      case keys::kEnd: {
        int16_t last = static_cast<int16_t>(list.top + list.shown - 1);
        if (last > count - 1) last = static_cast<int16_t>(count - 1);
        if (last >= 0) MoveSelection(last);
        break;
      }
      case keys::kUp:
        if (list.selection - step < 0) break;
        if (list.selection - step < list.top) {
          Scroll(static_cast<int16_t>(list.top - step),
                 static_cast<int16_t>(list.selection - step));
        } else {
          MoveSelection(static_cast<int16_t>(list.selection - step));
        }
        break;
      case keys::kDown:
        if (list.selection + step >= count) break;
        if (list.selection + step >= list.top + kPageEntries) {
          Scroll(static_cast<int16_t>(list.top + step),
                 static_cast<int16_t>(list.selection + step));
        } else {
          MoveSelection(static_cast<int16_t>(list.selection + step));
        }
        break;
      case keys::kPgUp:
        if (list.top == 0) break;
        if (list.selection < kPageEntries) {
          Scroll(0, 0);
        } else {
          Scroll(static_cast<int16_t>(list.top - kPageEntries),
                 static_cast<int16_t>(list.selection - kPageEntries));
        }
        break;
      case keys::kPgDn:
        if (list.top + kPageEntries >= count) break;
        Scroll(static_cast<int16_t>(count - kPageEntries),
               static_cast<int16_t>(count - kPageEntries));
        break;
      case keys::kCtrlHome:
        if (list.selection == 0) break;
        Scroll(0, 0);
        break;
      case keys::kCtrlEnd: {
        if (count == 0) break;
        int16_t top = static_cast<int16_t>(count - kPageEntries);
        Scroll(top < 0 ? static_cast<int16_t>(0) : top, static_cast<int16_t>(count - 1));
        break;
      }
      case keys::kRight:
        if (list.columns > 1 && count > 0) {
          int16_t first, last;
          SelectionRow(&first, &last);
          MoveSelection(list.selection >= last ? first : static_cast<int16_t>(list.selection + 1));
        }
        break;
      case keys::kLeft:
        if (list.columns > 1 && count > 0) {
          int16_t first, last;
          SelectionRow(&first, &last);
          MoveSelection(list.selection <= first ? last : static_cast<int16_t>(list.selection - 1));
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace vorlent
