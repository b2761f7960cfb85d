// The view table and the description file VLT.DSC that fills it at every activation.
#pragma once

#include <cstdint>

namespace vorlent {

inline constexpr int kMaxViews = 10;
inline constexpr int kMaxFields = 10;

struct FieldDescription {
  char heading[16];  // up to 15 characters
  int16_t offset;    // 1..4096, counted from 1
  int16_t length;    // 1..255
  int16_t type;      // 0..20; 0 and 11 are shown as text
  // Decimal places of a decimal or numeric field, from a type written as TYPE.PLACES when
  // typed fields are chosen; 0 otherwise.
  int16_t places;
};

struct ViewDescription {
  char name[21];          // up to 20 characters
  char dataFileName[13];  // up to 12 characters
  int16_t recordLength;   // 1..4096
  int16_t keyNumber;      // 0..23
  int16_t keyType;        // 0..20
  int16_t pasteField;     // 0..10, 1-based; 0 pastes nothing
  int16_t windowWidth;    // 26..70
  int16_t windowRows;     // 2..15
  int16_t fieldCount;     // 1..10
  FieldDescription fields[kMaxFields];
  FieldDescription* fieldPointers[kMaxFields];
};

struct ViewTable {
  int16_t defaultViewNumber;  // 1..10
  int16_t viewCount;          // 1..10
  ViewDescription views[kMaxViews];
  ViewDescription* viewPointers[kMaxViews];
};

extern ViewTable TheViewTable;

// Points every view pointer and field pointer at its slot. Run at every activation before
// anything is read.
void BindViewTable();

// Reads VLT.DSC from the program's directory into the view table: 0 when the file was read in
// full and every number was within its limits, 1 otherwise. The file is closed on every path.
int16_t LoadDescriptionFile();

}  // namespace vorlent
