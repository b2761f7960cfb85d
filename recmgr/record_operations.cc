// The nine record operations on the one shared record access state. Each passes the state to
// RecordManagerCall, keeps the status, accepts the statuses that are normal for it (noting in
// lastDirection at which end of the page the record manager now stands) and reports the rest.
#include "recmgr/record_operations.h"

#include <cstdio>
#include <cstring>

#include "recmgr/data_segment.h"
#include "recmgr/record_manager_call.h"
#include "windows/info_windows.h"

namespace vorlent {

// The buffers point into the data segment from the start; BindRecordAccess maps the segment.
RecordAccessState TheRecordAccess = {0,
                                     0,
                                     0,
                                     TheDataSegment.positionBlock,
                                     TheDataSegment.dataBuffer,
                                     0,
                                     TheDataSegment.keyBuffer,
                                     {},
                                     LastDirection::kNone};

void BindRecordAccess() {
  MapDataSegment();
  TheRecordAccess.positionBlock = TheDataSegment.positionBlock;
  TheRecordAccess.dataBuffer = TheDataSegment.dataBuffer;
  TheRecordAccess.keyBuffer = TheDataSegment.keyBuffer;
}

namespace {

// Operation names by code, for the error message: 40 entries of 40 bytes, 0..32 named.
constexpr int kOperationNameCount = 40;
constexpr char kOperationNames[kOperationNameCount][40] = {
    "Open",
    "Close",
    "Insert",
    "Update",
    "Delete",
    "Get Equal",
    "Get Next",
    "Get Previous",
    "Get Greater",
    "Get Greater or Equal",
    "Get Less Than",
    "Get Less Than or Equal",
    "Get First",
    "Get Last",
    "Create",
    "Stat",
    "Extend",
    "Set Directory",
    "Get Directory",
    "Begin Transaction",
    "End Transaction",
    "Abort Transaction",
    "Get Position",
    "Get Direct",
    "Step Direct",
    "Stop",
    "Version",
    "Unlock",
    "Reset",
    "Set Owner",
    "Clear Owner",
    "Create Supplemental Index",
    "Drop Supplemental Index",
};

// How an operation treats the statuses that are not 0 or 22.
enum class EndOfFile { kRefused, kAccepted };
enum class Report { kShown, kSilent };

// What every operation does: notes the operation, calls the record manager with the shared
// state, keeps the status, and accepts 0, 22 and (where the operation allows it) 9, reporting
// any other status unless told to stay silent. The slot handling of Get Position and Get
// Direct wraps it.
bool Request(int16_t operation, EndOfFile end_of_file, Report report) {
  RecordAccessState& access = TheRecordAccess;
  // The record manager writes as many bytes as the request declares room for, and the length
  // it answered last is the room the next Get declares: a length answered beyond the data
  // buffer must not let it write past the buffer.
  if (static_cast<uint16_t>(access.dataLength) > kDataBufferBytes) {
    access.dataLength = kDataBufferBytes;
  }
  access.currentOperation = operation;
  access.status = RecordManagerCall(
      access.currentOperation, access.positionBlock, access.dataBuffer,
      reinterpret_cast<uint16_t*>(&access.dataLength), access.keyBuffer, access.keyNumber);
  const int16_t status = access.status;
  if (status == 0 || status == kStatusDataBufferShort ||
      (status == kStatusEndOfFile && end_of_file == EndOfFile::kAccepted)) {
    return true;
  }
  if (report == Report::kShown) ReportRecordError(access.currentOperation, status);
  return false;
}

int16_t GetInDirection(int16_t operation, LastDirection direction) {
  if (!Request(operation, EndOfFile::kAccepted, Report::kShown)) return 1;
  TheRecordAccess.lastDirection = direction;
  return 0;
}

// Get Position answers the position in the data buffer and Get Direct takes it from there, so
// either must declare room for it even when a view's records are shorter than a position.
void MakeRoomForAPosition() {
  if (TheRecordAccess.dataLength >= 0 && TheRecordAccess.dataLength < kRecordPositionBytes) {
    TheRecordAccess.dataLength = kRecordPositionBytes;
  }
}

}  // namespace

int16_t RecordOpen() {
  return Request(operations::kOpen, EndOfFile::kRefused, Report::kShown) ? 0 : 1;
}

int16_t RecordClose() {
  return Request(operations::kClose, EndOfFile::kRefused, Report::kSilent) ? 0 : 1;
}

int16_t RecordGetNext() {
  return GetInDirection(operations::kGetNext, LastDirection::kForward);
}

int16_t RecordGetPrevious() {
  return GetInDirection(operations::kGetPrevious, LastDirection::kBackward);
}

int16_t RecordGetFirst() {
  return GetInDirection(operations::kGetFirst, LastDirection::kBackward);
}

int16_t RecordGetLast() {
  return GetInDirection(operations::kGetLast, LastDirection::kBackward);
}

int16_t RecordGetGreaterOrEqual() {
  return Request(operations::kGetGreaterOrEqual, EndOfFile::kAccepted, Report::kShown) ? 0 : 1;
}

int16_t RecordGetPosition(uint8_t* slot) {
  std::memset(slot, 0, kPositionSlotBytes);
  MakeRoomForAPosition();
  if (!Request(operations::kGetPosition, EndOfFile::kRefused, Report::kShown)) return 1;
  std::memcpy(slot, TheRecordAccess.dataBuffer, kPositionSlotBytes);
  return 0;
}

int16_t RecordGetDirect(const uint8_t* slot) {
  std::memcpy(TheRecordAccess.dataBuffer, slot, kPositionSlotBytes);
  MakeRoomForAPosition();
  return Request(operations::kGetDirect, EndOfFile::kRefused, Report::kShown) ? 0 : 1;
}

const char* RecordOperationName(int16_t operation) {
  return (operation >= 0 && operation < kOperationNameCount) ? kOperationNames[operation] : "";
}

int16_t ReportRecordError(int16_t operation, int16_t status) {
  char* message = TheRecordAccess.message;
  if (status == kStatusNotLoaded) {
    std::snprintf(message, sizeof(TheRecordAccess.message), "Btrieve is not loaded.");
  } else {
    const char* name = RecordOperationName(operation);
    std::snprintf(message, sizeof(TheRecordAccess.message), "Btrieve error code (%d), during %s.",
                  status, name);
  }
  ShowErrorMessage(message);
  return 0;
}

}  // namespace vorlent
