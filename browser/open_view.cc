// OpenView: opens the data file of the current view, finds the positions of its first and last
// records in the order of the view's key and builds the header lines and the first page.
#include <cstring>

#include "browser/browser_page.h"
#include "browser/page_shape.h"
#include "recmgr/data_segment.h"
#include "recmgr/record_manager_call.h"
#include "recmgr/record_operations.h"
#include "views/program_directory.h"

namespace vorlent {
namespace {

constexpr int kProgramNameChars = 7;  // "vorlent", the end of ProgramPath
constexpr int kDataFileNameChars = sizeof(ViewDescription::dataFileName) - 1;
static_assert(kProgramPathBytes - 1 - kProgramNameChars + kDataFileNameChars < kKeyBufferBytes,
              "the program's directory and a data file name always fit the key buffer");

// The data file's path for Open, in the key buffer: the program's directory and the view's
// data file name.
void PutDataFilePath(const ViewDescription& view) {
  char* key = reinterpret_cast<char*>(TheRecordAccess.keyBuffer);
  std::memset(key, 0, kKeyBufferBytes);
  PathInProgramDirectory(view.dataFileName, key, kKeyBufferBytes);
}

}  // namespace

int16_t OpenView() {
  const ViewDescription& view = BrowsedView();
  RecordAccessState& access = TheRecordAccess;

  access.dataLength = view.recordLength;
  access.keyNumber = view.keyNumber;
  access.lastDirection = LastDirection::kNone;
  PutDataFilePath(view);
  ThePage.highlightLine = 0;
  ThePage.columnOffset = 0;
  ThePage.lineLength = 0;
  BuildHeaderLines();
  access.dataBuffer = TheDataSegment.dataBuffer;

  if (RecordOpen() != 0) return 1;
  if (RecordGetLast() != 0) return 1;
  // Get Position leaves the position where the record was; Get Direct reads the record again
  // and puts the record manager back on it.
  if (RecordGetPosition(ThePage.lastRecordPosition) != 0) return 1;
  access.dataLength = view.recordLength;
  if (RecordGetDirect(ThePage.lastRecordPosition) != 0) return 1;
  if (RecordGetFirst() != 0) return 1;
  if (RecordGetPosition(ThePage.firstRecordPosition) != 0) return 1;
  access.dataLength = view.recordLength;
  if (RecordGetDirect(ThePage.firstRecordPosition) != 0) return 1;

  BuildDisplayLine(0);
  for (int line = 1; line < PageRows(); ++line) {
    RecordGetNext();
    if (!LastStatusTolerated()) return 1;
    BuildDisplayLine(line);
  }
  return 0;
}

}  // namespace vorlent
