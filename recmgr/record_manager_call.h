// The single entry into the record manager: finds out once how it is reached (single-user on
// interrupt 7Bh, multi-user on the multiplex interrupt 2Fh), fills the 28-byte parameter block
// and returns the record manager's status (20 when none is loaded).
#pragma once

#include <cstdint>

namespace vorlent {

inline constexpr int16_t kStatusEndOfFile = 9;
inline constexpr int16_t kStatusNotLoaded = 20;
inline constexpr int16_t kStatusDataBufferShort = 22;
// Returned without a call when a buffer does not lie inside the data segment: no record
// manager status is negative, so it can never be mistaken for one.
inline constexpr int16_t kStatusBufferOutsideSegment = -1;

// Detection state, zero at start-up.
struct RecordManagerDetection {
  bool detectionDone;
  bool multiUser;
  uint16_t processId;
};
extern RecordManagerDetection TheRecordManagerDetection;

// Every buffer must lie in Vorlent's data segment (recmgr/data_segment.h).
int16_t RecordManagerCall(int16_t operation, uint8_t* position_block, uint8_t* data_buffer,
                          uint16_t* data_length, uint8_t* key_buffer, int16_t key_number);

}  // namespace vorlent
