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

#include <cassert>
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
constexpr int kPageEntries = 5;
constexpr int kPauseMs = 60;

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
  int entryCount;
  int entryWidth;
  int columns;
  int top;
  int selection;
  int shown;
  int left, right, topRow, bottomRow;
  ScreenCell saved[80 * 25];
};

PickListState pickList;

// Gives the cells of entry `index`'s text and bar the normal or the highlighted attribute.
void PaintEntry(int index, bool highlighted) {
  if (index < 0 || index >= pickList.entryCount) return;
  uint8_t attribute = IsMonochrome() ? (highlighted ? kHighlightMono : kNormalMono)
                                     : (highlighted ? kHighlightColour : kNormalColour);
  int relative = index - pickList.top;
  int row = pickList.topRow + 3 + relative / pickList.columns;
  int column = pickList.left + 3 + (relative % pickList.columns) * (pickList.entryWidth + 2);
  for (int i = 0; i < pickList.entryWidth; ++i) {
    int32_t cell = CellAt(column + i, row);
    StoreCell(cell, static_cast<ScreenCell>((LoadCell(cell) & 0xFF) | (attribute << 8)));
  }
}

void WriteNormal(int column, int row, const char* text) {
  WriteText(column, row, text, 15, 1, 7, 0);
}

void WriteNormalChar(int column, int row, uint8_t c) {
  char text[2] = {static_cast<char>(c), '\0'};
  WriteNormal(column, row, text);
}

void DrawList() {
  if (pickList.top < 0) pickList.top = 0;
  ExplodeFrame(pickList.left, pickList.topRow, pickList.right, pickList.bottomRow, kPauseMs,
               kDimmingShadow, kDoubleLineStyle, 0x1F00, "");

  int separatorRow = pickList.topRow + 2;
  WriteNormalChar(pickList.left, separatorRow, 204);  // ╠
  for (int c = pickList.left + 1; c < pickList.right; ++c) {
    WriteNormalChar(c, separatorRow, 205);  // ═
  }
  WriteNormalChar(pickList.right, separatorRow, 185);  // ╣

  char title[kTitleBytes];
  std::strcpy(title, pickList.title);
  int room = pickList.right - pickList.left - 2;
  if (room < 0) room = 0;
  if (static_cast<int>(std::strlen(title)) > room) title[room] = '\0';
  int length = static_cast<int>(std::strlen(title));
  WriteText(pickList.left + (pickList.right - pickList.left - length) / 2, pickList.topRow + 1,
            title, 14, 1, 7, 0);

  for (int i = pickList.top; i < pickList.top + kPageEntries && i < pickList.entryCount; ++i) {
    int relative = i - pickList.top;
    int row = pickList.topRow + 3 + relative / pickList.columns;
    int column = pickList.left + 1 + (relative % pickList.columns) * (pickList.entryWidth + 2);
    // The whole slot, mark and separator included, so that no cell of the bar keeps the
    // frame's fill, which is 1Fh on a monochrome screen too.
    WriteNormal(column, row, Spaces(pickList.entryWidth + 2));
    if (i == pickList.top && pickList.top != 0) WriteNormalChar(column, row, kUpMark);
    if (i == pickList.top + kPageEntries - 1 && i < pickList.entryCount - 1) {
      WriteNormalChar(column, row, kDownMark);
    }
    WriteNormalChar(column + 1, row, kSeparator);
    // An entry longer than its bar is cut so that it never runs over the frame.
    char text[kEntryBytes];
    std::strcpy(text, pickList.entries[i]);
    if (static_cast<int>(std::strlen(text)) > pickList.entryWidth) text[pickList.entryWidth] = '\0';
    WriteNormal(column + 2, row, text);
  }
  PaintEntry(pickList.selection, true);
}

void MoveSelection(int to) {
  // The selection is always a visible entry.
  assert(pickList.shown == 0 || (to >= pickList.top && to < pickList.top + pickList.shown));
  PaintEntry(pickList.selection, false);
  pickList.selection = to;
  PaintEntry(pickList.selection, true);
}

void Scroll(int top, int selection) {
  pickList.top = top;
  pickList.selection = selection;
  DrawList();
}

void CopyArguments(const char* const* entries, const char* title, int last_index, int columns,
                   int entry_width) {
  std::memset(pickList.title, 0, sizeof pickList.title);
  if (title != nullptr) std::strncpy(pickList.title, title, kTitleBytes - 1);
  pickList.entryCount = 0;
  for (int i = 0; i <= last_index && i < kMaxEntries; ++i) {
    std::memset(pickList.entries[i], 0, kEntryBytes);
    if (entries != nullptr && entries[i] != nullptr) {
      std::strncpy(pickList.entries[i], entries[i], kEntryBytes - 1);
    }
    ++pickList.entryCount;
  }
  // Out-of-range shapes are brought into the range the box can show on an 80-column screen:
  // the box (two frame columns and entry width + 2 per column) and its shadow column beside it
  // must fit in 80 columns, or the shadow would wrap onto the next row, outside the cells saved.
  if (columns < 1) columns = 1;
  if (columns > kMaxColumns) columns = kMaxColumns;
  int widest = (80 - 2 - 1) / columns - 2;
  if (entry_width < 1) entry_width = 1;
  if (entry_width > widest) entry_width = widest;
  pickList.columns = columns;
  pickList.entryWidth = entry_width;
}

void Layout() {
  pickList.shown = pickList.entryCount < kPageEntries ? pickList.entryCount : kPageEntries;
  int entryRows = (pickList.shown + pickList.columns - 1) / pickList.columns;
  int width = pickList.columns * (pickList.entryWidth + 2) + 2;
  pickList.left = (80 - width) / 2;
  pickList.right = pickList.left + width - 1;
  pickList.topRow = (25 - (entryRows + 4)) / 2;
  pickList.bottomRow = pickList.topRow + entryRows + 3;
}

// The visible entries of the selection's row: first and last index.
void SelectionRow(int* first, int* last) {
  int relative = pickList.selection - pickList.top;
  *first = pickList.top + relative - relative % pickList.columns;
  *last = *first + pickList.columns - 1;
  int lastVisible = pickList.top + pickList.shown - 1;
  if (*last > lastVisible) *last = lastVisible;
  if (*last > pickList.entryCount - 1) *last = pickList.entryCount - 1;
}

void Restore() {
  ThePc().ConsoleRestoreRect(pickList.left, pickList.topRow, pickList.right + 1,
                             pickList.bottomRow + 1, pickList.saved);
}

}  // namespace

int PickList(const char* const* entries, const char* title, int last_index, int columns,
             int entry_width) {
  SelectVideoMemory();
  CopyArguments(entries, title, last_index, columns, entry_width);
  Layout();
  PrepareScreen();
  ThePc().ConsoleSaveRect(pickList.left, pickList.topRow, pickList.right + 1,
                          pickList.bottomRow + 1, pickList.saved);
  pickList.top = 0;
  pickList.selection = 0;
  DrawList();

  const int step = pickList.columns;
  const int count = pickList.entryCount;
  for (;;) {
    switch (ReadKey()) {
      case keys::kEnter:
        Restore();
        // Nothing to choose from an empty pickList.
        return count > 0 ? pickList.selection : -1;
      case keys::kEsc:
        Restore();
        return -1;
      case keys::kHome:
        MoveSelection(pickList.top);
        break;
      case keys::kEnd: {
        int last = pickList.top + pickList.shown - 1;
        if (last > count - 1) last = count - 1;
        if (last >= 0) MoveSelection(last);
        break;
      }
      case keys::kUp:
        if (pickList.selection - step < 0) break;
        if (pickList.selection - step < pickList.top) {
          Scroll(pickList.top - step, pickList.selection - step);
        } else {
          MoveSelection(pickList.selection - step);
        }
        break;
      case keys::kDown:
        if (pickList.selection + step >= count) break;
        if (pickList.selection + step >= pickList.top + kPageEntries) {
          Scroll(pickList.top + step, pickList.selection + step);
        } else {
          MoveSelection(pickList.selection + step);
        }
        break;
      case keys::kPgUp:
        if (pickList.top == 0) break;
        if (pickList.selection < kPageEntries) {
          Scroll(0, 0);
        } else {
          Scroll(pickList.top - kPageEntries, pickList.selection - kPageEntries);
        }
        break;
      case keys::kPgDn:
        if (pickList.top + kPageEntries >= count) break;
        Scroll(count - kPageEntries, count - kPageEntries);
        break;
      case keys::kCtrlHome:
        if (pickList.selection == 0) break;
        Scroll(0, 0);
        break;
      case keys::kCtrlEnd: {
        if (count == 0) break;
        int top = count - kPageEntries;
        Scroll(top < 0 ? 0 : top, count - 1);
        break;
      }
      case keys::kRight:
        if (pickList.columns > 1 && count > 0) {
          int first, last;
          SelectionRow(&first, &last);
          MoveSelection(pickList.selection >= last ? first : pickList.selection + 1);
        }
        break;
      case keys::kLeft:
        if (pickList.columns > 1 && count > 0) {
          int first, last;
          SelectionRow(&first, &last);
          MoveSelection(pickList.selection <= first ? last : pickList.selection - 1);
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace vorlent
