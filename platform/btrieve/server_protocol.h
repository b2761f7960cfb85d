// The messages between the multi-user record manager server (vlt-recmgr) and its clients.
//
// One request is one record on a SOCK_SEQPACKET Unix-domain socket, so a message arrives whole
// or not at all and its size is known exactly. A request carries the caller's 28-byte parameter
// block as it stood, the 128-byte position block, the data buffer up to the block's data length
// and the key buffer up to the block's key buffer length; the far pointers inside the block mean
// nothing on the server and are carried only so that the block travels unchanged. The answer
// carries what the record manager changed: status, returned data length, data, key buffer and
// position block, or "repeat" when the server could not take the request at once (the request
// was then not carried out), or "rejected" for a malformed request (no effect at all).
//
// An Open carries its file as well: the client opens the path itself, with its own rights, and
// sends the open descriptor with the request (SCM_RIGHTS). The server reads only through such
// descriptors and never opens a path it is given, so a client reaches no file it could not read
// itself; an Open without a descriptor, or another request with one, is rejected.
//
// Request, little-endian:
//    0  4  magic "VLRQ"        4  1  version (2)        5  1  kind (kRequest or kHello)
//    6  2  process id, 0 while the client has none
//    8 28  parameter block (data length at +4, operation at +14, key length at +20,
//          key number at +21, interface identifier 6176h at +26)
//   36  2  data bytes that follow (= the block's data length)
//   38  2  key bytes that follow (= the block's key buffer length)
//   40 128 position block
//  168  n  data buffer, then the key buffer
// A hello is the first 8 bytes alone.
//
// Answer:
//    0  4  magic "VLRA"        4  1  version            5  1  kind (AnswerKind)
//    6  2  process id           8  2  status (done) or reject reason (rejected)
//   10  2  data length returned 12  2  key bytes that follow   14  2  zero
//   16 128 position block (done only), then the data returned and the key buffer
// Every other answer is the 16-byte head alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc/parameter_block.h"

namespace vorlent::wire {

inline constexpr uint8_t kVersion = 2;
inline constexpr size_t kMaxKeyBytes = 255;
inline constexpr size_t kMaxDataBytes = 65535;

inline constexpr size_t kHelloBytes = 8;
inline constexpr size_t kRequestHeadBytes = 168;
inline constexpr size_t kAnswerHeadBytes = 16;
inline constexpr size_t kDoneHeadBytes = kAnswerHeadBytes + kPositionBlockBytes;
inline constexpr size_t kMaxRequestBytes = kRequestHeadBytes + kMaxDataBytes + kMaxKeyBytes;
inline constexpr size_t kMaxAnswerBytes = kDoneHeadBytes + kMaxDataBytes + kMaxKeyBytes;

// The parameter block and the position block are those of platform/pc/parameter_block.h.

enum class RequestKind : uint8_t { kRequest = 1, kHello = 2 };
enum class AnswerKind : uint8_t { kDone = 0, kRepeat = 1, kRejected = 2, kHello = 3 };

// Why a request was rejected; sent in the answer's status field.
enum class RejectReason : uint16_t {
  kNone = 0,
  kBadMagic = 1,        // not a request of this protocol, or another version
  kBadKind = 2,         // unknown request kind
  kBadSize = 3,         // the message is shorter or longer than its head says (truncated)
  kLengthMismatch = 4,  // data or key byte count differs from the parameter block's lengths
  kTooLong = 5,         // longer than the largest request
  kBadInterface = 6,    // the parameter block lacks the interface identifier
  kForeignProcess = 7,  // the process id belongs to another connection
  kDescriptor = 8,      // an Open without its file's descriptor, or another request with one
};

// True for the operation codes of Open (0, with any lock bias up to +400): the requests that
// carry a descriptor.
inline constexpr bool IsOpen(int16_t operation) {
  return operation >= 0 && operation < 500 && operation % 100 == 0;
}

// A request taken apart. The pointers point into the message, which therefore serves as the
// record manager's working buffers: the data region holds `data_length` bytes, the key region
// `key_length` bytes.
struct Request {
  RequestKind kind = RequestKind::kRequest;
  uint16_t process_id = 0;
  const uint8_t* parameter_block = nullptr;
  int16_t operation = 0;
  uint16_t data_length = 0;
  uint8_t key_length = 0;
  uint8_t key_number = 0;
  uint8_t* position_block = nullptr;
  uint8_t* data = nullptr;
  uint8_t* key = nullptr;
};

// Checks every length and field of the `size` bytes at `message`; kNone and `out` filled when
// the request is well formed.
RejectReason DecodeRequest(uint8_t* message, size_t size, Request* out);

// Writes a request into `out` (kMaxRequestBytes of room) and returns its size. The data and key
// byte counts are taken from the block's data length and key length fields.
size_t EncodeRequest(uint16_t process_id, const uint8_t* parameter_block,
                     const uint8_t* position_block, const uint8_t* data, const uint8_t* key,
                     uint8_t* out);
size_t EncodeHello(uint8_t* out);
// Changes the process id of an encoded request (for a new connection, which has none yet).
void SetRequestProcessId(uint8_t* message, uint16_t process_id);

// An answer taken apart (pointers into the message).
struct Answer {
  AnswerKind kind = AnswerKind::kRejected;
  uint16_t process_id = 0;
  uint16_t status = 0;  // the status, or the RejectReason of a rejected request
  uint16_t data_length = 0;
  uint16_t key_length = 0;
  const uint8_t* position_block = nullptr;
  const uint8_t* data = nullptr;
  const uint8_t* key = nullptr;
};

// False when the `size` bytes at `message` are no well-formed answer.
bool DecodeAnswer(const uint8_t* message, size_t size, Answer* out);

// The answers, written into `out` (kMaxAnswerBytes of room); each returns its size.
size_t EncodeDone(uint16_t process_id, int16_t status, const uint8_t* position_block,
                  const uint8_t* data, uint16_t data_length, const uint8_t* key,
                  uint16_t key_length, uint8_t* out);
size_t EncodeShortAnswer(AnswerKind kind, uint16_t process_id, uint16_t status, uint8_t* out);

}  // namespace vorlent::wire
