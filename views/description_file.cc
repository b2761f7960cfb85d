// The description file reader: VLT.DSC, a text of double-quoted values, read into the view
// table at every activation. Text values are cut silently to their fields; every number is
// stored, then checked against its limits, and the first one outside them fails the load.
// Along the way it notes where each value stands and where it stopped, for vlt-butil check.
#include <cstring>

#include "platform/pc/pc.h"
#include "views/description_report.h"
#include "views/field_value.h"
#include "views/program_directory.h"
#include "views/view_table.h"

namespace vorlent {
namespace {

constexpr char kDescriptionFileName[] = "VLT.DSC";
constexpr int kWholeValueLength = 41;  // longer values come back cut to 40 characters
constexpr int kCutValueLength = 40;
constexpr int kPathBytes = 160;

struct DescriptionReaderState {
  int handle = -1;
  char value[kWholeValueLength + 1] = {};
  char path[kPathBytes] = {};
  DescriptionPlace next;        // of the next character to read
  DescriptionPlace valuePlace;  // of the last value's opening quote, or of the end
  bool ended;                   // the last value met the end of the file
  bool cut;                     // the last text value was cut to its field
};
DescriptionReaderState descriptionReader;

// The next character of the file, its place counted.
int ReadChar() {
  int c = ThePc().ReadTextChar(descriptionReader.handle);
  if (c == '\n') {
    ++descriptionReader.next.line;
    descriptionReader.next.column = 1;
  } else if (c >= 0) {
    ++descriptionReader.next.column;
  }
  return c;
}

const char* EmptyValue() {
  descriptionReader.valuePlace = descriptionReader.next;
  descriptionReader.ended = true;
  descriptionReader.value[0] = 0;
  return descriptionReader.value;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The next double-quoted value of the open description file, in the reader's value buffer,
// which the next call overwrites.
const char* ReadQuotedValue() {
  int c;
  do {
    c = ReadChar();
    if (c < 0) return EmptyValue();
  } while (c != '"');
  DescriptionPlace opening = descriptionReader.next;
  --opening.column;

  int stored = 0;
  for (;;) {
    c = ReadChar();
    if (c < 0) return EmptyValue();  // no closing quote: what was stored is dropped
    if (c == '"') break;
    if (stored == kWholeValueLength) {
      // Too long: the rest stays unread, so the next value starts out of step.
      stored = kCutValueLength;
      break;
    }
    descriptionReader.value[stored++] = static_cast<char>(c);
  }
  descriptionReader.value[stored] = 0;
  descriptionReader.valuePlace = opening;
  descriptionReader.ended = false;
  return descriptionReader.value;
}

// Notes in the report the value just read, as the one the load may stop at.
void NoteValue(DescriptionValue value) {
  DescriptionReport& report = TheDescriptionReport;
  report.value = value;
  report.place = descriptionReader.valuePlace;
  report.endOfFile = descriptionReader.ended;
  static_assert(sizeof report.text == sizeof descriptionReader.value);
  std::memcpy(report.text, descriptionReader.value, sizeof report.text);
  if (report.view < 0) return;
  if (report.field >= 0) {
    report.fieldPlaces[report.view][report.field][FieldValueIndex(value)] = report.place;
  } else {
    report.viewPlaces[report.view][ViewValueIndex(value)] = report.place;
  }
}

// Decimal conversion as the runtime's atoi does it: leading white space, one sign, digits up to
// the first other character, no digits giving 0. The value saturates far outside every limit
// instead of overflowing.
long ConvertNumber(const char* text) {
  while (IsSpace(*text)) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    if (value < 1000000) value = value * 10 + (*text - '0');
  }
  return negative ? -value : value;
}

// Reads the next number into `field` and checks it against min..max. An empty value fails
// without being stored; any other value is stored first, brought into the field's 16-bit range.
bool ReadNumber(DescriptionValue what, int16_t* field, long min, long max) {
  const char* text = ReadQuotedValue();
  DescriptionReport& report = TheDescriptionReport;
  NoteValue(what);
  report.min = min;
  report.max = max;
  if (text[0] == 0) {
    report.stop = DescriptionStop::kEmptyNumber;
    return false;
  }
  long value = ConvertNumber(text);
  report.number = value;
  *field = static_cast<int16_t>(value < INT16_MIN   ? INT16_MIN
                                : value > INT16_MAX ? INT16_MAX
                                                    : value);
  if (value >= min && value <= max) return true;
  report.stop = DescriptionStop::kOutOfLimits;
  return false;
}

// Reads the next text value into `field`, which holds `capacity` characters and the NUL.
void ReadText(DescriptionValue what, char* field, int capacity) {
  const char* text = ReadQuotedValue();
  NoteValue(what);
  const size_t length = std::strlen(text);
  descriptionReader.cut = length > static_cast<size_t>(capacity);
  std::memset(field, 0, static_cast<size_t>(capacity) + 1);
  std::memcpy(field, text, descriptionReader.cut ? static_cast<size_t>(capacity) : length);
}

// With typed fields chosen, a decimal or numeric type may be written TYPE.PLACES ("5.2"): the
// places after the point of the type value just read, else 0. A point without digits after
// it, or places beyond what any field holds, fail the load.
bool ReadDecimalPlaces(FieldDescription* field) {
  field->places = 0;
  if (!ThePc().choices().typedFields || !TakesDecimalPlaces(field->type)) return true;
  const char* text = descriptionReader.value;
  while (IsSpace(*text)) ++text;
  if (*text == '+') ++text;
  while (*text >= '0' && *text <= '9') ++text;
  if (*text != '.') return true;
  const long places = ConvertNumber(text + 1);
  if (text[1] >= '0' && text[1] <= '9' && places <= kMaxValueDigits) {
    field->places = static_cast<int16_t>(places);
    return true;
  }
  TheDescriptionReport.stop = DescriptionStop::kBadPlaces;
  TheDescriptionReport.min = 0;
  TheDescriptionReport.max = kMaxValueDigits;
  return false;
}

bool ReadField(int j, FieldDescription* field) {
  TheDescriptionReport.field = static_cast<int16_t>(j);
  ReadText(DescriptionValue::kHeading, field->heading, sizeof field->heading - 1);
  return ReadNumber(DescriptionValue::kOffset, &field->offset, 1, 4096) &&
         ReadNumber(DescriptionValue::kLength, &field->length, 1, 255) &&
         ReadNumber(DescriptionValue::kType, &field->type, 0, 20) && ReadDecimalPlaces(field);
}

bool ReadView(int i, ViewDescription* view) {
  DescriptionReport& report = TheDescriptionReport;
  report.view = static_cast<int16_t>(i);
  report.field = -1;
  ReadText(DescriptionValue::kName, view->name, sizeof view->name - 1);
  ReadText(DescriptionValue::kDataFileName, view->dataFileName, sizeof view->dataFileName - 1);
  if (descriptionReader.cut) std::strcpy(report.dataFileNamesCut[i], report.text);
  using V = DescriptionValue;
  if (!(ReadNumber(V::kRecordLength, &view->recordLength, 1, 4096) &&
        ReadNumber(V::kKeyNumber, &view->keyNumber, 0, 23) &&
        ReadNumber(V::kKeyType, &view->keyType, 0, 20) &&
        ReadNumber(V::kPasteField, &view->pasteField, 0, 10) &&
        ReadNumber(V::kWindowWidth, &view->windowWidth, 26, 70) &&
        ReadNumber(V::kWindowRows, &view->windowRows, 2, 15) &&
        ReadNumber(V::kFieldCount, &view->fieldCount, 1, kMaxFields))) {
    return false;
  }
  for (int j = 0; j < view->fieldCount; ++j) {
    FieldDescription* field = view->fieldPointers[j];
    if (field == nullptr || !ReadField(j, field)) return false;
  }
  report.field = -1;
  return true;
}

bool ReadTable() {
  ViewTable& table = TheViewTable;
  using V = DescriptionValue;
  if (!ReadNumber(V::kDefaultView, &table.defaultViewNumber, 1, kMaxViews)) return false;
  if (!ReadNumber(V::kViewCount, &table.viewCount, 1, kMaxViews)) return false;
  for (int i = 0; i < table.viewCount; ++i) {
    ViewDescription* view = table.viewPointers[i];
    if (view == nullptr || !ReadView(i, view)) return false;
    TheDescriptionReport.viewsRead = static_cast<int16_t>(i + 1);
  }
  return true;
}

// A fresh report for a load that starts: nothing read, at the file's first character.
void StartReport() {
  std::memset(&TheDescriptionReport, 0, sizeof TheDescriptionReport);
  TheDescriptionReport.stop = DescriptionStop::kNotOpened;
  TheDescriptionReport.view = -1;
  TheDescriptionReport.field = -1;
  descriptionReader.next = {1, 1};
  descriptionReader.valuePlace = {1, 1};
  descriptionReader.ended = false;
  descriptionReader.cut = false;
}

}  // namespace

DescriptionReport TheDescriptionReport;

int16_t LoadDescriptionFile() {
  StartReport();
  if (!PathInProgramDirectory(kDescriptionFileName, descriptionReader.path, kPathBytes)) return 1;
  descriptionReader.handle = ThePc().OpenTextFile(descriptionReader.path);
  if (descriptionReader.handle < 0) return 1;
  bool loaded = ReadTable();
  if (loaded) TheDescriptionReport.stop = DescriptionStop::kLoaded;
  ThePc().CloseTextFile(descriptionReader.handle);
  descriptionReader.handle = -1;
  return loaded ? 0 : 1;
}

}  // namespace vorlent
