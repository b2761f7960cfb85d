// Encoding and strict decoding of the server's messages (layout in server_protocol.h). Nothing
// here does I/O; a message is judged by its bytes and its exact size alone.
#include "platform/btrieve/server_protocol.h"

#include <cstring>

namespace vorlent::wire {
namespace {

// Turns requests and answers into single byte records and back, each side sharing the same fixed
// offsets. Decoded structs hold copies of the numbers but pointers into the message, so the
// message must outlive them. Both decoders fill a local struct and assign it to the caller's only
// on success, so a refused message leaves *out as it was. The encoders check no room and trust the
// lengths they are given.
constexpr uint8_t kRequestMagic[4] = {'V', 'L', 'R', 'Q'};
constexpr uint8_t kAnswerMagic[4] = {'V', 'L', 'R', 'A'};

uint16_t Get16(const uint8_t* p) {
  // Built from single bytes, so neither host byte order nor alignment matters: 34h 12h gives
  // 1234h.
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutHead(const uint8_t* magic, uint8_t kind, uint16_t process_id, uint8_t* out) {
  std::memcpy(out, magic, 4);
  out[4] = kVersion;
  out[5] = kind;
  Put16(out + 6, process_id);
}

}  // namespace

RejectReason DecodeRequest(uint8_t* message, size_t size, Request* out) {
  if (size > kMaxRequestBytes) return RejectReason::kTooLong;
  // Eight bytes are enough for the magic, version, kind and process id read below.
  if (size < kHelloBytes) return RejectReason::kBadSize;
  if (std::memcmp(message, kRequestMagic, 4) != 0 || message[4] != kVersion) {
    return RejectReason::kBadMagic;
  }
  Request r;
  r.process_id = Get16(message + 6);
  if (message[5] == static_cast<uint8_t>(RequestKind::kHello)) {
    if (size != kHelloBytes) return RejectReason::kBadSize;
    r.kind = RequestKind::kHello;
    *out = r;
    return RejectReason::kNone;
  }
  if (message[5] != static_cast<uint8_t>(RequestKind::kRequest)) return RejectReason::kBadKind;
  // Must come before the block and both counts are read, since they lie beyond the eight bytes
  // checked so far.
  if (size < kRequestHeadBytes) return RejectReason::kBadSize;

  const ReadOnlyParameterBlock block(message + 8);
  uint16_t data_bytes = Get16(message + 36);
  uint16_t key_bytes = Get16(message + 38);
  // The sum is made in size_t and cannot wrap: 10 data and 4 key bytes need exactly 168 + 10 + 4 =
  // 182.
  if (size != kRequestHeadBytes + data_bytes + key_bytes) return RejectReason::kBadSize;
  // The block's key length is a single byte, so a count of 256 or more fails here and the later
  // cast to uint8_t loses nothing.
  if (data_bytes != block.DataLength() || key_bytes != block.KeyLength()) {
    return RejectReason::kLengthMismatch;
  }
  if (!block.SpeaksThisInterface()) return RejectReason::kBadInterface;

  r.kind = RequestKind::kRequest;
  r.parameter_block = block.bytes();
  r.operation = block.Operation();
  r.data_length = data_bytes;
  r.key_length = static_cast<uint8_t>(key_bytes);
  r.key_number = block.KeyNumber();
  r.position_block = message + 40;
  r.data = message + kRequestHeadBytes;
  // The key follows the data without a gap, so writing more than data_length bytes at r.data would
  // overwrite it.
  r.key = r.data + data_bytes;
  *out = r;
  return RejectReason::kNone;
}

// Both counts come from the block itself, which is what makes DecodeRequest's length comparison
// hold. The interface identifier is not checked here.
size_t EncodeRequest(uint16_t process_id, const uint8_t* parameter_block,
                     const uint8_t* position_block, const uint8_t* data, const uint8_t* key,
                     uint8_t* out) {
  const ReadOnlyParameterBlock block(parameter_block);
  uint16_t data_bytes = block.DataLength();
  uint8_t key_bytes = block.KeyLength();
  PutHead(kRequestMagic, static_cast<uint8_t>(RequestKind::kRequest), process_id, out);
  std::memcpy(out + 8, parameter_block, kParameterBlockBytes);
  Put16(out + 36, data_bytes);
  Put16(out + 38, key_bytes);
  std::memcpy(out + 40, position_block, kPositionBlockBytes);
  if (data_bytes > 0) std::memcpy(out + kRequestHeadBytes, data, data_bytes);
  if (key_bytes > 0) std::memcpy(out + kRequestHeadBytes + data_bytes, key, key_bytes);
  return kRequestHeadBytes + data_bytes + key_bytes;
}

size_t EncodeHello(uint8_t* out) {
  PutHead(kRequestMagic, static_cast<uint8_t>(RequestKind::kHello), 0, out);
  return kHelloBytes;
}

// Patches bytes 6 and 7 in place; the rest of the message stays valid, so it can be sent again
// without being encoded anew.
void SetRequestProcessId(uint8_t* message, uint16_t process_id) {
  Put16(message + 6, process_id);
}

bool DecodeAnswer(const uint8_t* message, size_t size, Answer* out) {
  if (size < kAnswerHeadBytes || size > kMaxAnswerBytes) return false;
  if (std::memcmp(message, kAnswerMagic, 4) != 0 || message[4] != kVersion) return false;
  Answer a;
  // Any byte may be cast, because the enum has a fixed underlying type; unknown values end in the
  // default case.
  a.kind = static_cast<AnswerKind>(message[5]);
  a.process_id = Get16(message + 6);
  a.status = Get16(message + 8);
  switch (a.kind) {
    case AnswerKind::kRepeat:
    case AnswerKind::kRejected:
    case AnswerKind::kHello:
      // Bytes 10 to 15 are not examined for these kinds; the lengths stay 0 and the pointers null.
      if (size != kAnswerHeadBytes) return false;
      *out = a;
      return true;
    case AnswerKind::kDone:
      break;
    default:
      return false;
  }
  a.data_length = Get16(message + 10);
  a.key_length = Get16(message + 12);
  // The field has 16 bits, so a count of 300 could otherwise agree with the message size and pass.
  if (a.key_length > kMaxKeyBytes) return false;
  if (size != kDoneHeadBytes + a.data_length + a.key_length) return false;
  a.position_block = message + kAnswerHeadBytes;
  a.data = message + kDoneHeadBytes;
  a.key = a.data + a.data_length;
  *out = a;
  return true;
}

// A key_length above 255 would produce an answer that DecodeAnswer refuses.
size_t EncodeDone(uint16_t process_id, int16_t status, const uint8_t* position_block,
                  const uint8_t* data, uint16_t data_length, const uint8_t* key,
                  uint16_t key_length, uint8_t* out) {
  PutHead(kAnswerMagic, static_cast<uint8_t>(AnswerKind::kDone), process_id, out);
  // A negative status keeps its bits: -1 travels as FFFFh and is decoded as unsigned.
  Put16(out + 8, static_cast<uint16_t>(status));
  Put16(out + 10, data_length);
  Put16(out + 12, key_length);
  Put16(out + 14, 0);
  // The buffers may lie in the request message, never in `out`, so memcpy is safe.
  std::memcpy(out + kAnswerHeadBytes, position_block, kPositionBlockBytes);
  if (data_length > 0) std::memcpy(out + kDoneHeadBytes, data, data_length);
  if (key_length > 0) std::memcpy(out + kDoneHeadBytes + data_length, key, key_length);
  return kDoneHeadBytes + data_length + key_length;
}

// Not for kDone, whose decoding needs at least 144 bytes.
size_t EncodeShortAnswer(AnswerKind kind, uint16_t process_id, uint16_t status, uint8_t* out) {
  PutHead(kAnswerMagic, static_cast<uint8_t>(kind), process_id, out);
  Put16(out + 8, status);
  Put16(out + 10, 0);
  Put16(out + 12, 0);
  Put16(out + 14, 0);
  return kAnswerHeadBytes;
}

}  // namespace vorlent::wire
