// EditLine: one line of text typed and edited in place in a window the caller has drawn, in
// overwrite mode (underline cursor) or insert mode (tall block cursor). Refused keys beep by
// writing the bell character to standard output.
//
// The text handed back on Enter is always what the line shows. The cursor may stand past the
// end of the text (Right goes up to the maximum length); a character typed there first fills
// the gap with spaces, on the screen and in the text, and Backspace there only moves the
// cursor left, since the cell before it holds no character of the text. In insert mode at the
// maximum length a typed character beeps, as it does in overwrite mode.
#include "screen/line_editor.h"

#include <cassert>
#include <cstring>

#include "screen/text.h"

namespace vorlent {
namespace {

constexpr int kWorkBytes = 81;
constexpr int kMaxLength = 80;
constexpr uint16_t kOverwriteCursor = 0x0607;
constexpr uint16_t kInsertCursor = 0x0106;
constexpr uint8_t kBell = 7;

struct LineEditorState {
  char work[kWorkBytes];
  int position;
  int startColumn;
  int row;
  int foreground;
  int background;
  int maxLength;
  bool insertMode;
};

LineEditorState lineEditor;

int TextLength() {
  return static_cast<int>(std::strlen(lineEditor.work));
}

void PlaceCursor() {
  // The cursor never leaves the line: at most one past its last character.
  assert(lineEditor.position >= 0 && lineEditor.position <= lineEditor.maxLength);
  SetCursorPosition(lineEditor.startColumn + lineEditor.position, lineEditor.row);
}

// Rewrites the screen from the cursor to the end of the text.
void RewriteFromCursor() {
  if (lineEditor.position >= TextLength()) return;
  WriteText(lineEditor.startColumn + lineEditor.position, lineEditor.row,
            lineEditor.work + lineEditor.position, lineEditor.foreground, lineEditor.background, 7,
            0);
}

// Spaces from the end of the text up to the cursor, so that a character typed past the end
// joins the text that the line shows.
void FillGapToCursor() {
  int length = TextLength();
  if (lineEditor.position <= length) return;
  std::memset(lineEditor.work + length, ' ', static_cast<size_t>(lineEditor.position - length));
  WriteText(lineEditor.startColumn + length, lineEditor.row, Spaces(lineEditor.position - length),
            lineEditor.foreground, lineEditor.background, 7, 0);
}

// Removes the character at `index`, moves the rest left and keeps the length with a space.
void RemoveAt(int index) {
  int length = TextLength();
  std::memmove(lineEditor.work + index, lineEditor.work + index + 1,
               static_cast<size_t>(length - index - 1));
  lineEditor.work[length - 1] = ' ';
}

void TypeCharacter(char c) {
  if (lineEditor.position >= lineEditor.maxLength) {
    Beep();
    return;
  }
  FillGapToCursor();
  int length = TextLength();
  if (lineEditor.insertMode && lineEditor.position < length) {
    // The character pushed past the maximum length is lost.
    int kept = length < lineEditor.maxLength ? length : lineEditor.maxLength - 1;
    std::memmove(lineEditor.work + lineEditor.position + 1, lineEditor.work + lineEditor.position,
                 static_cast<size_t>(kept - lineEditor.position));
    lineEditor.work[kept + 1] = '\0';
    lineEditor.work[lineEditor.position] = c;
    RewriteFromCursor();
  } else {
    char text[2] = {c, '\0'};
    WriteText(lineEditor.startColumn + lineEditor.position, lineEditor.row, text,
              lineEditor.foreground, lineEditor.background, 7, 0);
    lineEditor.work[lineEditor.position] = c;
  }
  ++lineEditor.position;
  PlaceCursor();
}

}  // namespace

void Beep() {
  Registers regs;
  regs.ax = 0x0200;
  regs.dx = kBell;
  ThePc().Interrupt(0x21, regs);
}

KeyCode EditLine(int column, int row, int background, int foreground, char* text, int max_length) {
  if (max_length < 0) max_length = 0;
  if (max_length > kMaxLength) max_length = kMaxLength;
  lineEditor.startColumn = column;
  lineEditor.row = row;
  lineEditor.foreground = foreground;
  lineEditor.background = background;
  lineEditor.maxLength = max_length;

  SetCursorShape(kOverwriteCursor);
  lineEditor.insertMode = false;
  lineEditor.position = 0;
  std::memset(lineEditor.work, 0, sizeof lineEditor.work);
  if (text != nullptr && text[0] != '\0') {
    std::strncpy(lineEditor.work, text, static_cast<size_t>(max_length));
    WriteText(column, row, lineEditor.work, foreground, background, 7, 0);
  }
  PlaceCursor();

  for (;;) {
    KeyCode key = ReadKey();
    int length = TextLength();
    switch (key) {
      case keys::kHome:
        lineEditor.position = 0;
        PlaceCursor();
        break;
      case keys::kEnd:
        lineEditor.position = length;
        PlaceCursor();
        break;
      case keys::kLeft:
        if (lineEditor.position > 0) {
          --lineEditor.position;
          PlaceCursor();
        } else {
          Beep();
        }
        break;
      case keys::kRight:
        if (lineEditor.position < lineEditor.maxLength) {
          ++lineEditor.position;
          PlaceCursor();
        } else {
          Beep();
        }
        break;
      case keys::kIns:
        lineEditor.insertMode = !lineEditor.insertMode;
        SetCursorShape(lineEditor.insertMode ? kInsertCursor : kOverwriteCursor);
        break;
      case keys::kDel:
        if (lineEditor.position < length) {
          RemoveAt(lineEditor.position);
          RewriteFromCursor();
        }
        break;
      case keys::kBackspace:
        if (lineEditor.position == 0) {
          Beep();
          break;
        }
        --lineEditor.position;
        if (lineEditor.position < length) {
          RemoveAt(lineEditor.position);
          RewriteFromCursor();
        }
        PlaceCursor();
        break;
      case keys::kEnter:
        if (text != nullptr) std::memcpy(text, lineEditor.work, static_cast<size_t>(length) + 1);
        return keys::kEnter;
      case keys::kEsc:
        return keys::kEsc;
      default:
        if (key >= 32 && key <= 128) TypeCharacter(static_cast<char>(key));
        break;
    }
  }
}

}  // namespace vorlent
