// The description file reader: VLT.DSC, a text of double-quoted values, read into the view
// table at every activation. Text values are cut silently to their fields; every number is
// stored, then checked against its limits, and the first one outside them fails the load.
#include <cstring>

#include "platform/pc/pc.h"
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
};
DescriptionReaderState descriptionReader;

const char* EmptyValue() {
  descriptionReader.value[0] = 0;
  return descriptionReader.value;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The next double-quoted value of the open description file, in the reader's value buffer,
// which the next call overwrites.
const char* ReadQuotedValue() {
  Pc& pc = ThePc();
  int c;
  do {
    c = pc.ReadTextChar(descriptionReader.handle);
    if (c < 0) return EmptyValue();
  } while (c != '"');

  int stored = 0;
  for (;;) {
    c = pc.ReadTextChar(descriptionReader.handle);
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
  return descriptionReader.value;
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
bool ReadNumber(int16_t* field, long min, long max) {
  const char* text = ReadQuotedValue();
  if (text[0] == 0) return false;
  long value = ConvertNumber(text);
  *field = static_cast<int16_t>(value < INT16_MIN   ? INT16_MIN
                                : value > INT16_MAX ? INT16_MAX
                                                    : value);
  return value >= min && value <= max;
}

// Reads the next text value into `field`, which holds `capacity` characters and the NUL.
void ReadText(char* field, int capacity) {
  const char* text = ReadQuotedValue();
  std::strncpy(field, text, static_cast<size_t>(capacity));
  field[capacity] = 0;
}

bool ReadField(FieldDescription* field) {
  ReadText(field->heading, sizeof field->heading - 1);
  return ReadNumber(&field->offset, 1, 4096) && ReadNumber(&field->length, 1, 255) &&
         ReadNumber(&field->type, 0, 20);
}

bool ReadView(ViewDescription* view) {
  ReadText(view->name, sizeof view->name - 1);
  ReadText(view->dataFileName, sizeof view->dataFileName - 1);
  if (!(ReadNumber(&view->recordLength, 1, 4096) && ReadNumber(&view->keyNumber, 0, 23) &&
        ReadNumber(&view->keyType, 0, 20) && ReadNumber(&view->pasteField, 0, 10) &&
        ReadNumber(&view->windowWidth, 26, 70) && ReadNumber(&view->windowRows, 2, 15) &&
        ReadNumber(&view->fieldCount, 1, kMaxFields))) {
    return false;
  }
  for (int j = 0; j < view->fieldCount; ++j) {
    FieldDescription* field = view->fieldPointers[j];
    if (field == nullptr || !ReadField(field)) return false;
  }
  return true;
}

bool ReadTable() {
  ViewTable& table = TheViewTable;
  if (!ReadNumber(&table.defaultViewNumber, 1, kMaxViews)) return false;
  if (!ReadNumber(&table.viewCount, 1, kMaxViews)) return false;
  for (int i = 0; i < table.viewCount; ++i) {
    ViewDescription* view = table.viewPointers[i];
    if (view == nullptr || !ReadView(view)) return false;
  }
  return true;
}

}  // namespace

int16_t LoadDescriptionFile() {
  if (!PathInProgramDirectory(kDescriptionFileName, descriptionReader.path, kPathBytes)) return 1;
  descriptionReader.handle = ThePc().OpenTextFile(descriptionReader.path);
  if (descriptionReader.handle < 0) return 1;
  bool loaded = ReadTable();
  ThePc().CloseTextFile(descriptionReader.handle);
  descriptionReader.handle = -1;
  return loaded ? 0 : 1;
}

}  // namespace vorlent
