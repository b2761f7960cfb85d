// Decoding and encoding the run-length items of data-compressed records.
#include "platform/btrieve/run_length.h"

namespace vorlent::btrieve {
namespace {

// Walks the items of `image`, calling literal(bytes, n) and repeat(byte, n); answers how the
// walk ended. The decoded length is checked before any item is handed on.
template <typename Literal, typename Repeat>
DecodeResult Walk(Bytes image, uint32_t limit, Literal literal, Repeat repeat) {
  uint64_t at = 0, decoded = 0;
  for (bool is_literal = true; at < image.size(); is_literal = !is_literal) {
    const uint8_t* count = image.At(at, 2);
    if (count == nullptr) return DecodeResult::kItemPastImage;
    uint32_t n = Le16(count);
    at += 2;
    const uint8_t* body = image.At(at, is_literal ? n : 1);
    if (body == nullptr) return DecodeResult::kItemPastImage;
    decoded += n;
    if (decoded > limit) return DecodeResult::kTooLong;
    if (is_literal) {
      literal(body, n);
      at += n;
    } else {
      repeat(body[0], n);
      at += 1;
    }
  }
  return DecodeResult::kDecoded;
}

constexpr size_t kMinRun = 5;

size_t RunAt(const uint8_t* p, size_t i, size_t n) {
  size_t j = i + 1;
  while (j < n && p[j] == p[i] && j - i < 0xFFFF) ++j;
  return j - i;
}

void PutCount(std::vector<uint8_t>* out, size_t n) {
  out->push_back(static_cast<uint8_t>(n));
  out->push_back(static_cast<uint8_t>(n >> 8));
}

}  // namespace

DecodeResult DecodeRunLength(Bytes image, uint32_t limit, std::vector<uint8_t>* out) {
  // Checked in full first, so that a damaged image leaves nothing behind.
  long length = DecodedLength(image, limit);
  if (length < 0) {
    return Walk(
        image, limit, [](const uint8_t*, uint32_t) {}, [](uint8_t, uint32_t) {});
  }
  Walk(
      image, limit, [out](const uint8_t* p, uint32_t n) { out->insert(out->end(), p, p + n); },
      [out](uint8_t b, uint32_t n) { out->insert(out->end(), n, b); });
  return DecodeResult::kDecoded;
}

long DecodedLength(Bytes image, uint32_t limit) {
  uint64_t length = 0;
  DecodeResult r = Walk(
      image, limit, [&length](const uint8_t*, uint32_t n) { length += n; },
      [&length](uint8_t, uint32_t n) { length += n; });
  return r == DecodeResult::kDecoded ? static_cast<long>(length) : -1;
}

void EncodeRunLength(const uint8_t* record, size_t length, std::vector<uint8_t>* out) {
  // Records are at most 65535 bytes, so no literal item overflows its count.
  const size_t start = out->size();
  size_t literal_start = 0;
  auto flush_literal = [&](size_t end) {
    PutCount(out, end - literal_start);
    out->insert(out->end(), record + literal_start, record + end);
  };
  for (size_t i = 0; i < length;) {
    size_t run = RunAt(record, i, length);
    if (run < kMinRun) {
      i += run;
      continue;
    }
    flush_literal(i);
    PutCount(out, run);
    out->push_back(record[i]);
    i += run;
    literal_start = i;
  }
  if (literal_start < length || out->size() == start) flush_literal(length);
}

}  // namespace vorlent::btrieve
