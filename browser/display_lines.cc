// The text of the page: the four header lines of the current view, one display line from the
// record the record manager stands on (or an end-of-file line), and the field and key texts
// cut from the data buffer and the search value.
#include <cassert>
#include <cstring>

#include "browser/browser_page.h"
#include "browser/page_line.h"
#include "browser/page_shape.h"
#include "recmgr/data_segment.h"
#include "recmgr/record_manager_call.h"
#include "recmgr/record_operations.h"
#include "screen/text.h"
#include "views/field_value.h"

namespace vorlent {

BrowserPage ThePage;
BrowserState TheBrowser;

namespace {

constexpr char kSeparator = static_cast<char>(kColumnSeparator);  // │
constexpr char kRule = static_cast<char>(205);                    // ═
constexpr char kTopJunction = static_cast<char>(209);             // ╤
constexpr char kMiddleJunction = static_cast<char>(216);          // ╪
constexpr char kBottomJunction = static_cast<char>(207);          // ╧

// The result buffers of CopyFieldText and CopyKeyText, and of a typed field's column and value.
struct DisplayTextState {
  char fieldText[kLineBytes];
  char keyText[kLineBytes];
  char typedColumn[kLineBytes];
  char typedValue[kValueTextBytes];
};
DisplayTextState displayText;

int FieldCount(const ViewDescription& view) {
  if (view.fieldCount < 0) return 0;
  return view.fieldCount > kMaxFields ? kMaxFields : view.fieldCount;
}

int FieldLength(const FieldDescription& field) {
  return field.length < 0 ? 0 : field.length;
}

void FillRule(char* line) {
  std::memset(line, kRule, kLineChars);
  line[kLineChars] = '\0';
}

// Up to `limit` characters of the text at `source`, stopping at its first NUL; never reads
// more than `limit` bytes.
const char* CopyBounded(char* result, const char* source, int limit) {
  int n = 0;
  while (n < limit && source[n] != '\0') {
    result[n] = source[n];
    ++n;
  }
  result[n] = '\0';
  return result;
}

// The part of a field's bytes that lies inside what the record manager returned (and so inside
// the data buffer): a field reaching past the record's end shows only what is there.
int FieldBytesInRecord(const FieldDescription& field, int returned) {
  const int start = field.offset - 1;
  if (start < 0 || start >= returned) return 0;
  const int length = FieldLength(field);
  return returned - start < length ? returned - start : length;
}

// With typed fields chosen, a field of a number, date or time type shows its value in its
// column and pastes the value's whole text. False for the other fields, or without the choice.
bool ShowTypedField(const FieldDescription& field, int returned) {
  if (!ThePc().choices().typedFields || !IsTypedFieldType(field.type)) return false;
  const int length = FieldLength(field);
  const int width = length < kLineChars ? length : kLineChars;
  const int bytes = ValueBytes(field.type, length);
  const int start = field.offset - 1;
  if (start >= 0 && bytes <= returned - start) {
    ShowValue(TheRecordAccess.dataBuffer + start, bytes, field.type, field.places, width,
              displayText.typedColumn, displayText.typedValue);
  } else {
    // Not all of the value lies inside the record: no value, as for bytes that hold none.
    std::memset(displayText.typedColumn, ' ', static_cast<size_t>(width));
    displayText.typedColumn[width] = '\0';
    displayText.typedValue[0] = '\0';
  }
  return true;
}

}  // namespace

const char* CopyFieldText(const uint8_t* source, int length) {
  const int limit = length < kMaxPasteChars ? length : kMaxPasteChars;
  return CopyBounded(displayText.fieldText, reinterpret_cast<const char*>(source),
                     limit < 0 ? 0 : limit);
}

const char* CopyKeyText(const char* source) {
  return CopyBounded(displayText.keyText, source, kMaxPasteChars);
}

void BuildHeaderLines() {
  const ViewDescription& view = BrowsedView();
  FillRule(ThePage.headerLines[0]);
  FillRule(ThePage.headerLines[2]);
  FillRule(ThePage.headerLines[3]);
  PageLine headings(ThePage.headerLines[1]);

  for (int i = 0; i < FieldCount(view); ++i) {
    const FieldDescription& field = view.fields[i];
    const int length = FieldLength(field);
    const int heading = static_cast<int>(strnlen(field.heading, sizeof(field.heading)));
    if (heading >= length) {
      headings.Add(LeftPart(field.heading, length));
    } else {
      const int left = (length - heading) / 2;
      headings.AddBlanks(left);
      headings.Add(LeftPart(field.heading, heading));
      headings.AddBlanks(length - heading - left);
    }
    const bool separator_fitted = headings.AddChar(kSeparator);
    ThePage.lineLength = headings.length();
    // A column cut at the line's end has no separator, so no junction either.
    if (separator_fitted) {
      const int at = ThePage.lineLength - 1;
      ThePage.headerLines[0][at] = kTopJunction;
      ThePage.headerLines[2][at] = kMiddleJunction;
      ThePage.headerLines[3][at] = kBottomJunction;
    }
  }
  headings.Fill();
}

void BuildDisplayLine(int line) {
  if (line < 0 || line >= kMaxPageLines) return;
  const ViewDescription& view = BrowsedView();
  std::memset(ThePage.lines[line], 0, kLineBytes);
  ThePage.pasteValues[line][0] = '\0';
  RecordAccessState& access = TheRecordAccess;

  if (access.status == kStatusEndOfFile) {
    std::memset(ThePage.positions[line], 0, kRecordPositionBytes);
    PageLine out(ThePage.lines[line]);
    for (int i = 0; i < FieldCount(view); ++i) {
      out.AddBlanks(FieldLength(view.fields[i]));
      out.AddChar(kSeparator);
    }
    // Filled like a record line, so that it covers the whole text area at every column offset
    // and a scrolled page leaves nothing of the line that stood there before.
    out.Fill();
    return;
  }

  if (RecordGetPosition(ThePage.positions[line]) != 0) return;
  access.dataLength = view.recordLength;
  if (RecordGetDirect(ThePage.positions[line]) != 0) return;

  int returned = static_cast<uint16_t>(access.dataLength);
  if (returned > kDataBufferBytes) returned = kDataBufferBytes;
  PageLine out(ThePage.lines[line]);
  for (int i = 0; i < FieldCount(view); ++i) {
    const FieldDescription& field = view.fields[i];
    if (ShowTypedField(field, returned)) {
      out.Add(displayText.typedColumn);
      out.AddChar(kSeparator);
      if (i + 1 == view.pasteField) std::strcpy(ThePage.pasteValues[line], displayText.typedValue);
      continue;
    }
    const char* text = "";
    const int bytes = FieldBytesInRecord(field, returned);
    // What the record manager returned lies inside the data buffer, and so does the field's
    // part of it.
    assert(bytes <= 0 || (field.offset - 1 + bytes <= returned && returned <= kDataBufferBytes));
    if ((field.type == 0 || field.type == 11) && bytes > 0) {
      text = CopyFieldText(access.dataBuffer + field.offset - 1, bytes);
    }
    out.Add(text);
    out.AddBlanks(FieldLength(field) - static_cast<int>(std::strlen(text)));
    out.AddChar(kSeparator);
    if (i + 1 == view.pasteField) std::strcpy(ThePage.pasteValues[line], text);
  }
  out.Fill();
}

}  // namespace vorlent
