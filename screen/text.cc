// Direct text output into video memory, and the string operations that cut or make strings in
// their own static result buffers.
#include "screen/text.h"

#include <cassert>
#include <cstring>

#include "screen/video.h"
#include "screen/video_memory.h"

namespace vorlent {
namespace {

using ResultBuffer = char[kStringBufferChars + 1];

// Each string operation's own result buffer.
struct TextResultsState {
  ResultBuffer leftPart;
  ResultBuffer rightPart;
  ResultBuffer midPart;
  ResultBuffer spaces;
};
TextResultsState textResults;

uint8_t Attribute(int foreground, int background) {
  return static_cast<uint8_t>(((background & 0x0F) << 4) | (foreground & 0x0F));
}

// Length of `text`, counting no further than one past the buffer size: anything longer than
// the buffer is refused anyway.
int BoundedLength(const char* text) {
  int n = 0;
  while (n <= kStringBufferChars && text[n] != '\0') ++n;
  return n;
}

// Steps shared by the cutting operations: copy `text` into `result` and return its length, or
// leave `result` empty and return -1 when the text does not fit. The text is measured before
// anything is written, so a caller may pass the operation's own previous result.
int CopyIn(const char* text, char* result) {
  int length = text == nullptr ? 0 : BoundedLength(text);
  if (length > kStringBufferChars) {
    result[0] = '\0';
    return -1;
  }
  if (length > 0) std::memmove(result, text, static_cast<size_t>(length));
  result[length] = '\0';
  return length;
}

// Keeps the `n` characters from `start` of the text in `result`.
void Keep(char* result, int start, int n) {
  assert(start >= 0 && n >= 0 && start + n <= kStringBufferChars);
  std::memmove(result, result + start, static_cast<size_t>(n));
  result[n] = '\0';
}

}  // namespace

void WriteText(int column, int row, const char* text, int foreground, int background,
               int mono_foreground, int mono_background) {
  if (text == nullptr) return;
  uint8_t attribute = IsMonochrome() ? Attribute(mono_foreground, mono_background)
                                     : Attribute(foreground, background);
  int32_t cell = CellAt(column, row);
  for (const char* p = text; *p != '\0'; ++p, ++cell) {
    StoreCell(cell, static_cast<ScreenCell>((attribute << 8) | static_cast<uint8_t>(*p)));
  }
}

void WriteColumnText(int column, int row, const char* text, int foreground, int background,
                     int mono_foreground, int mono_background, int line_foreground,
                     int line_background) {
  if (text == nullptr) return;
  bool mono = IsMonochrome();
  uint8_t attribute =
      mono ? Attribute(mono_foreground, mono_background) : Attribute(foreground, background);
  // The separators stay light grey on black on a monochrome screen, whatever was asked.
  uint8_t line_attribute = mono ? 0x07 : Attribute(line_foreground, line_background);
  int32_t cell = CellAt(column, row);
  for (const char* p = text; *p != '\0'; ++p, ++cell) {
    uint8_t c = static_cast<uint8_t>(*p);
    uint8_t a = c == kColumnSeparator ? line_attribute : attribute;
    StoreCell(cell, static_cast<ScreenCell>((a << 8) | c));
  }
}

const char* LeftPart(const char* text, int n) {
  int length = CopyIn(text, textResults.leftPart);
  if (length >= 0 && n >= 0 && n <= length) Keep(textResults.leftPart, 0, n);
  return textResults.leftPart;
}

const char* RightPart(const char* text, int n) {
  int length = CopyIn(text, textResults.rightPart);
  if (length >= 0 && n >= 0 && n <= length) Keep(textResults.rightPart, length - n, n);
  return textResults.rightPart;
}

const char* MidPart(const char* text, int n, int start) {
  int length = CopyIn(text, textResults.midPart);
  if (length >= 0 && start >= 0 && n >= 0 && start + n <= length) {
    Keep(textResults.midPart, start, n);
  }
  return textResults.midPart;
}

const char* Spaces(int n) {
  int count = n < 0 ? 0 : (n > kStringBufferChars ? kStringBufferChars : n);
  std::memset(textResults.spaces, ' ', kStringBufferChars);
  textResults.spaces[kStringBufferChars] = '\0';
  textResults.spaces[count] = '\0';
  return textResults.spaces;
}

}  // namespace vorlent
