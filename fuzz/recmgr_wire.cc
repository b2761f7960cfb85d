// Fuzzes what vlt-recmgr does with a message from a client: strict decoding, then (for a well
// formed request) the record manager run on the message's own buffers, as the server runs it,
// and the encoding of the answer. Also decodes the bytes as an answer, as a client would.
// Nothing may crash, hang, or read or write outside the message; an accepted request's
// answer must decode again. Opens are left out: a fuzzed path could name any file or device.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/btrieve/record_manager.h"
#include "platform/btrieve/server_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace vorlent;
  static btrieve::RecordManager manager;
  static std::vector<uint8_t> answer(wire::kMaxAnswerBytes);

  wire::Answer a;
  if (wire::DecodeAnswer(bytes, size, &a) && a.kind == wire::AnswerKind::kDone) {
    // Every byte the answer names lies inside it.
    if (a.data + a.data_length + a.key_length > bytes + size) abort();
  }

  // The server decodes in place, so the request gets a copy of its own, exactly its size.
  std::vector<uint8_t> message(bytes, bytes + size);
  wire::Request r;
  if (wire::DecodeRequest(message.data(), message.size(), &r) != wire::RejectReason::kNone ||
      r.kind != wire::RequestKind::kRequest || r.operation % 100 == 0) {
    return 0;
  }
  uint16_t length = r.data_length;
  int16_t status = manager.Execute(r.operation, r.position_block, r.data, &length, r.key,
                                   r.key_length, static_cast<int8_t>(r.key_number), 7);
  if (length > r.data_length) abort();
  size_t n = wire::EncodeDone(r.process_id, status, r.position_block, r.data, length, r.key,
                              r.key_length, answer.data());
  if (!wire::DecodeAnswer(answer.data(), n, &a) || a.data_length != length) abort();
  return 0;
}
