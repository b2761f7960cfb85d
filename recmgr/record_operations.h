// The nine record operations the browser uses, on one shared record access state: each passes
// the state to RecordManagerCall, keeps the status, accepts the statuses normal for it and
// reports any other in the error window.
#pragma once

#include <cstdint>

namespace vorlent {

enum class LastDirection : int16_t { kNone = 0, kForward = 1, kBackward = 2 };

// The 4-byte position from Get Position, moved through slots of 8 bytes.
inline constexpr int kRecordPositionBytes = 4;
inline constexpr int kPositionSlotBytes = 8;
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

// Operation names by code: 40 entries of 40 bytes, 0..32 named.
extern const char kOperationNames[40][40];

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

int16_t ReportRecordError(int16_t operation, int16_t status);

}  // namespace vorlent
