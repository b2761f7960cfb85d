// The nine record operations the browser uses, on one shared record access state: each passes
// the state to RecordManagerCall, keeps the status, accepts the statuses normal for it and
// reports any other in the error window.
#pragma once

#include <cstdint>

namespace vorlent {

enum class LastDirection : int16_t { kNone = 0, kForward = 1, kBackward = 2 };

// A record's position and the room it is kept in, all in one place:
// - the position itself, as Get Position answers it: 4 bytes, opaque, compared and copied
//   between page lines as those 4 bytes only;
// - the slot that RecordGetPosition fills and RecordGetDirect reads: 8 bytes, the position in
//   the first 4 (the file's first and last record positions are slots);
// - the page's slot of each line: 10 bytes, room for a whole slot and two bytes to spare.
inline constexpr int kRecordPositionBytes = 4;
inline constexpr int kPositionSlotBytes = 8;
inline constexpr int kPagePositionSlotBytes = 10;
static_assert(kRecordPositionBytes <= kPositionSlotBytes &&
                  kPositionSlotBytes <= kPagePositionSlotBytes,
              "every slot holds a position, and a page line's slot holds a whole slot");
using RecordPosition = uint8_t[kRecordPositionBytes];

namespace operations {
inline constexpr int16_t kOpen = 0;
inline constexpr int16_t kClose = 1;
inline constexpr int16_t kGetNext = 6;
inline constexpr int16_t kGetPrevious = 7;
inline constexpr int16_t kGetGreaterOrEqual = 9;
inline constexpr int16_t kGetFirst = 12;
inline constexpr int16_t kGetLast = 13;
inline constexpr int16_t kGetPosition = 22;
inline constexpr int16_t kGetDirect = 23;
}  // namespace operations

struct RecordAccessState {
  int16_t currentOperation;
  int16_t keyNumber;
  int16_t status;
  uint8_t* positionBlock;  // 128 bytes in the data segment
  uint8_t* dataBuffer;     // at least 4096 bytes in the data segment; set when a view opens
  int16_t dataLength;
  uint8_t* keyBuffer;  // in the data segment
  char message[80];
  LastDirection lastDirection;
};

extern RecordAccessState TheRecordAccess;

// Points the state's buffers into the data segment.
void BindRecordAccess();

int16_t RecordOpen();
int16_t RecordClose();
int16_t RecordGetNext();
int16_t RecordGetPrevious();
int16_t RecordGetGreaterOrEqual();
int16_t RecordGetFirst();
int16_t RecordGetLast();
int16_t RecordGetPosition(uint8_t* slot);
int16_t RecordGetDirect(const uint8_t* slot);

// The name the error message gives operation `operation`; empty for an unnamed code.
const char* RecordOperationName(int16_t operation);

int16_t ReportRecordError(int16_t operation, int16_t status);

}  // namespace vorlent
