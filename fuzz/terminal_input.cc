// Fuzzes what the resident host does with the bytes the user's terminal sends: with the pop-up
// closed they pass the hot-key filter on their way to the shell; with it open they go to the
// key decoder. The hot key opens the pop-up and Esc closes it again, as in the host. Nothing
// may crash or hang; the filter passes every byte but a hot key's; the decoder gives only PC
// key codes and, once its wait is over, holds nothing back.
//
// Input: one byte of set-up (bits 0-1 the terminal type, bit 2 UTF-8, bit 3 the pop-up open
// from the start), then reads, each a header byte (bits 0-5 its length less one, bit 6 the
// wait for more is over after it, bit 7 the hot key switched off) and its bytes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/hot_key_filter.h"
#include "platform/terminal/key_decoder.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

// One decoder per terminal type and encoding, made once: reading terminfo is slow.
vorlent::KeyDecoder& Decoder(int term, bool utf8) {
  static constexpr const char* kTerms[] = {"xterm-256color", "rxvt-unicode", "linux",
                                           "no-such-terminal"};
  static std::unique_ptr<vorlent::KeyDecoder> decoders[4][2];
  auto& d = decoders[term][utf8 ? 1 : 0];
  if (!d) d = std::make_unique<vorlent::KeyDecoder>(kTerms[term], utf8);
  d->Reset();
  return *d;
}

bool IsPcKeyCode(int16_t key) {
  return key > 0 && key < 512;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  vorlent::KeyDecoder& decoder = Decoder(data[0] & 3, (data[0] & 4) != 0);
  vorlent::HotKeyFilter filter;
  bool popup_open = (data[0] & 8) != 0;
  std::string out;
  size_t i = 1;
  while (i < size) {
    uint8_t header = data[i++];
    size_t length = (header & 0x3F) + 1;
    if (length > size - i) length = size - i;
    // Each read in a buffer of its own size, so that reading past it is caught.
    std::vector<char> read(data + i, data + i + length);
    const char* bytes = read.data();
    i += length;
    bool wait_over = (header & 0x40) != 0;
    bool hot_key_on = (header & 0x80) == 0;

    if (!popup_open) {
      out.clear();
      vorlent::HotKeyFilter::Seen seen = filter.Filter(bytes, length, hot_key_on, out);
      if (!seen.hot_key) Check(out == std::string(bytes, length));
      Check(out.size() <= length);
      Check(hot_key_on || !seen.hot_key);
      popup_open = seen.hot_key;
      continue;
    }
    decoder.Push(bytes, length);
    int16_t key;
    while (decoder.Next(&key, wait_over)) {
      Check(IsPcKeyCode(key));
      if (key == 27) popup_open = false;
    }
    if (wait_over) Check(!decoder.pending());
  }
  return 0;
}
