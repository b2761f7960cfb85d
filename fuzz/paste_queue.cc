// Fuzzes the paste path: the activation's requests to type keys (any text, any length, any
// flags), the feed at each tick, Ctrl+C cutting a feed short, and keys the user types meanwhile,
// which wait behind the paste. Nothing may crash; a feed never types more keystrokes than were
// queued, never a control code but Enter, line feed and Tab; a cut is answered F0F0h exactly
// once.
//
// Input: operations, each a byte: 0 queue the next n bytes (n and the flags in the next two
// bytes; n may also be zero or negative), 1 a tick, 2 the user's Ctrl+C, 3 the user types the
// next n bytes; other values are ticks too.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/host/input_stage.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

vorlent::InputStage& Stage(bool utf8) {
  static std::unique_ptr<vorlent::InputStage> stages[2];
  auto& s = stages[utf8 ? 1 : 0];
  if (!s) s = std::make_unique<vorlent::InputStage>("xterm-256color", utf8);
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Each input starts from an empty queue: what an earlier one left is fed out first.
  bool utf8 = (data[0] & 1) != 0;
  vorlent::InputStage& stage = Stage(utf8);
  std::string drained;
  // Out of any bracketed paste that an earlier input began.
  stage.ToShell("\x1b[201~", 6, true, drained);
  while (stage.feeding()) stage.TakeForTick(drained);
  while (stage.paste().Stuff("x", 1, 0) == 0xF0F0) {
  }
  while (stage.feeding()) stage.TakeForTick(drained);

  int queued = 0;
  bool cut = false;
  size_t at = 1;
  while (at < size) {
    uint8_t op = data[at++];
    if (op == 0 && at + 2 <= size) {
      int length = static_cast<int8_t>(data[at]);
      uint16_t flags = data[at + 1];
      at += 2;
      int given = static_cast<int>(std::min<size_t>(length > 0 ? length : 0, size - at));
      uint16_t answer = stage.paste().Stuff(reinterpret_cast<const char*>(data + at),
                                            length > 0 ? given : length, flags);
      if (cut) {
        Check(answer == 0xF0F0);
        cut = false;
      } else {
        Check(answer == 0 || answer == 0xFFFF);
        if (answer == 0) queued += given;
      }
      at += static_cast<size_t>(given);
    } else if (op == 2) {
      bool was_pasting = !stage.paste().empty();
      std::string out;
      stage.ToShell("\x03", 1, true, out);
      // Inside a bracketed paste of the user's own, 0x03 is text and cuts nothing (and waits
      // behind a paste being fed, as typed text does); a cut sends it at once.
      Check(out.empty() || out.back() == '\x03');
      if (was_pasting && stage.paste().empty()) {
        Check(!out.empty());
        cut = true;
        queued = 0;
      }
    } else if (op == 3 && at < size) {
      size_t wanted = data[at] % 32;
      ++at;
      size_t n = std::min<size_t>(wanted, size - at);
      std::string out;
      bool was_pasting = !stage.paste().empty();
      stage.ToShell(reinterpret_cast<const char*>(data + at), n, true, out);
      if (was_pasting && stage.paste().empty()) {
        cut = true;  // the typed bytes held a Ctrl+C
        queued = 0;
      }
      at += n;
    } else {
      std::string out;
      bool pasting = !stage.paste().empty();
      stage.TakeForTick(out);
      if (pasting) {
        for (unsigned char c : out) Check(c == '\r' || c == '\n' || c == '\t' || c >= 0x20);
        // A key becomes at most the three bytes of its UTF-8 form.
        Check(out.size() <= static_cast<size_t>(queued) * 3);
      }
      queued = stage.paste().empty() ? 0 : queued;
    }
  }
  return 0;
}
