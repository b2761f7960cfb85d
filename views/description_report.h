// What the description-file reader noted at its last load, for a tool that explains a bad
// file: where each view's data file name and each field stand in the file, which text values
// it cut, and where and why it stopped. Fixed storage, filled while the file is read; the
// pop-up never looks at it.
#pragma once

#include <cstdint>

#include "views/view_table.h"

namespace vorlent {

// The values of the file, in the order the reader takes them.
enum class DescriptionValue : int16_t {
  kNone,
  kDefaultView,
  kViewCount,
  kName,
  kDataFileName,
  kRecordLength,
  kKeyNumber,
  kKeyType,
  kPasteField,
  kWindowWidth,
  kWindowRows,
  kFieldCount,
  kHeading,
  kOffset,
  kLength,
  kType,
};

enum class DescriptionStop : int16_t {
  kLoaded,       // read in full
  kNotOpened,    // the file could not be opened
  kEmptyNumber,  // a number's value was empty: no quote pair, or the file ended
  kOutOfLimits,  // a number outside its limits
  kBadPlaces,    // typed fields: a type's decimal places (TYPE.PLACES) unreadable or too many
};

// A place in the file: line and column from 1, counting the characters the text stream gives
// (carriage returns are dropped before they are counted).
struct DescriptionPlace {
  int32_t line;
  int32_t column;
};

inline constexpr int kReportTextBytes = 42;
inline constexpr int kViewValueCount =
    static_cast<int>(DescriptionValue::kFieldCount) - static_cast<int>(DescriptionValue::kName) + 1;
inline constexpr int kFieldValueCount =
    static_cast<int>(DescriptionValue::kType) - static_cast<int>(DescriptionValue::kHeading) + 1;

constexpr int ViewValueIndex(DescriptionValue v) {
  return static_cast<int>(v) - static_cast<int>(DescriptionValue::kName);
}
constexpr int FieldValueIndex(DescriptionValue v) {
  return static_cast<int>(v) - static_cast<int>(DescriptionValue::kHeading);
}

struct DescriptionReport {
  DescriptionStop stop;
  DescriptionValue value;       // the value the reader stopped at
  int16_t view;                 // from 0; -1 before the first view
  int16_t field;                // from 0; -1 outside a field
  long number;                  // the value converted, before it was brought into 16 bits
  long min, max;                // its limits
  bool endOfFile;               // the file had ended when the value was taken
  DescriptionPlace place;       // of the value's opening quote, or where the file ended
  char text[kReportTextBytes];  // the value as read (cut to 40 when longer than 41)
  // The places of the values read: a view's from its name to its field count, a field's from
  // its heading to its type, by ViewValueIndex and FieldValueIndex.
  DescriptionPlace viewPlaces[kMaxViews][kViewValueCount];
  DescriptionPlace fieldPlaces[kMaxViews][kMaxFields][kFieldValueCount];
  // A view's data file name as the file wrote it, when the reader cut it; else empty.
  char dataFileNamesCut[kMaxViews][kReportTextBytes];
  int16_t viewsRead;  // views read in full
};

extern DescriptionReport TheDescriptionReport;

}  // namespace vorlent
