// Btrieve status codes as the record manager answers them, and the operation codes it knows.
#pragma once

#include <cstdint>

namespace vorlent::btrieve {

namespace status {
// The codes are sparse and not quite in ascending order (22 stands before 21), so compare by name
// and not by range; zero alone is success.
inline constexpr int16_t kSuccess = 0;
inline constexpr int16_t kInvalidOperation = 1;
inline constexpr int16_t kIoError = 2;
inline constexpr int16_t kFileNotOpen = 3;
inline constexpr int16_t kKeyNotFound = 4;
inline constexpr int16_t kInvalidKeyNumber = 6;
inline constexpr int16_t kDifferentKeyNumber = 7;
// Btrieve's update and delete act on the current record, so either one without a position set
// first can answer this.
inline constexpr int16_t kInvalidPositioning = 8;
inline constexpr int16_t kEndOfFile = 9;
inline constexpr int16_t kInvalidFileName = 11;
inline constexpr int16_t kFileNotFound = 12;
inline constexpr int16_t kDataBufferShort = 22;
inline constexpr int16_t kKeyBufferShort = 21;
inline constexpr int16_t kNotABtrieveFile = 30;
inline constexpr int16_t kIncompleteAcceleratedAccess = 42;
inline constexpr int16_t kInvalidRecordAddress = 43;
inline constexpr int16_t kAccessDenied = 46;
inline constexpr int16_t kInvalidOwner = 51;
inline constexpr int16_t kFileTableFull = 86;
}  // namespace status

namespace op {
// These numbers overlap the status codes, and only the namespace tells them apart: 22 is
// kGetPosition here but kDataBufferShort there.
inline constexpr int kOpen = 0;
inline constexpr int kClose = 1;
inline constexpr int kInsert = 2;
inline constexpr int kUpdate = 3;
inline constexpr int kDelete = 4;
inline constexpr int kGetEqual = 5;
inline constexpr int kGetNext = 6;
inline constexpr int kGetPrevious = 7;
inline constexpr int kGetGreater = 8;
inline constexpr int kGetGreaterOrEqual = 9;
inline constexpr int kGetLessThan = 10;
inline constexpr int kGetLessThanOrEqual = 11;
inline constexpr int kGetFirst = 12;
inline constexpr int kGetLast = 13;
inline constexpr int kCreate = 14;
inline constexpr int kStat = 15;
inline constexpr int kExtend = 16;
inline constexpr int kBeginTransaction = 19;
inline constexpr int kEndTransaction = 20;
inline constexpr int kAbortTransaction = 21;
inline constexpr int kGetPosition = 22;
inline constexpr int kGetDirect = 23;
// Stepping follows the physical order of the records, without an index. Its codes are not
// contiguous (24, then 33 to 35), so a range test would miss this one.
inline constexpr int kStepNext = 24;
inline constexpr int kStop = 25;
inline constexpr int kVersion = 26;
inline constexpr int kUnlock = 27;
inline constexpr int kReset = 28;
inline constexpr int kSetOwner = 29;
inline constexpr int kClearOwner = 30;
inline constexpr int kCreateSupplementalIndex = 31;
inline constexpr int kDropSupplementalIndex = 32;
inline constexpr int kStepFirst = 33;
inline constexpr int kStepLast = 34;
inline constexpr int kStepPrevious = 35;
// Added to a Get operation's code (5..13): search the index only and return no record.
inline constexpr int kGetKeyBias = 50;
}  // namespace op

}  // namespace vorlent::btrieve
