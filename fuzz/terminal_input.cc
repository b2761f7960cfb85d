// Fuzzes what the resident host does with the bytes the user's terminal sends, through its
// input stage: with the pop-up closed they pass the hot-key filter on their way to the shell;
// with it open they go, byte by byte, to the key decoder and the PC's key queue. The hot key
// opens the pop-up; the pop-up reads its keys and closes at Esc, leaving the keys after it to
// be typed into the shell, after a paste when it pasted. Nothing may crash or hang; the filter
// passes every byte but a hot key's; the PC gets only PC key codes, the same keys as a decoder
// that is handed each read whole, and once the wait for more is over nothing is held back.
//
// Input: one byte of set-up (bits 0-1 the terminal type, bit 2 UTF-8, bit 3 the pop-up open
// from the start, bit 4 the pop-up pastes when it closes, bits 5-7 the hot key: the described
// one or one of seven chosen), then reads, each a header byte
// (bits 0-5 its length less one, bit 6 the wait for more is over after it, bit 7 the hot key
// switched off) and its bytes. A length of 64 is followed by a byte that adds 16 bytes each.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/hot_key.h"
#include "platform/host/input_stage.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_pc.h"

namespace {

constexpr int kPcKeyQueueBytes = 512;  // the terminal PC's keyboard buffer
constexpr const char* kTerms[] = {"xterm-256color", "rxvt-unicode", "linux", "no-such-terminal"};
constexpr const char* kHotKeys[] = {"alt+leftshift+r", "alt+x", "alt+o",    "ctrl+b",
                                    "ctrl+alt+v",      "f7",    "shift+f3", "alt+f2"};

void Check(bool ok) {
  if (!ok) abort();
}

// The PC's key queue as the activation reads it.
class FuzzPc : public vorlent::TerminalPc {
 public:
  using TerminalPc::TerminalPc;
  // The next key, or 0 when none waits.
  int TakeKey() {
    if (UnreadKeyBytes() == 0) return 0;
    uint8_t b = TakeKeyByte();
    if (b != 0) return b;
    Check(UnreadKeyBytes() > 0);  // an extended key comes whole
    return 256 + TakeKeyByte();
  }
};

FuzzPc& ThePc() {
  static vorlent::TerminalCaps caps;  // no terminal: nothing is drawn
  static FuzzPc* pc = new FuzzPc(caps, -1);
  return *pc;
}

bool IsPcKeyCode(int key) {
  return key > 0 && key < 512;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* term = kTerms[data[0] & 3];
  bool utf8 = (data[0] & 4) != 0;
  bool popup_open = (data[0] & 8) != 0;
  bool pastes = (data[0] & 16) != 0;

  FuzzPc& pc = ThePc();
  pc.EndPopup();  // an empty key queue
  vorlent::InputStage stage(term, utf8);
  vorlent::HotKey hot_key;
  char name[32], reason[128];
  Check(vorlent::ParseHotKey(kHotKeys[data[0] >> 5], &hot_key, name, sizeof name, reason,
                             sizeof reason));
  stage.ChooseHotKey(hot_key);
  vorlent::KeyDecoder whole_reads(term, utf8);
  if (popup_open) stage.BeginPopup();
  auto now = std::chrono::steady_clock::time_point();
  std::string to_shell;

  size_t i = 1;
  while (i < size) {
    uint8_t header = data[i++];
    size_t length = (header & 0x3F) + 1;
    if (length == 64 && i < size) length += 16 * size_t{data[i++]};  // a long read
    if (length > size - i) length = size - i;
    // Each read in a buffer of its own size, so that reading past it is caught.
    std::vector<char> read(data + i, data + i + length);
    const char* bytes = read.data();
    i += length;
    bool wait_over = (header & 0x40) != 0;
    bool hot_key_on = (header & 0x80) == 0;
    now += std::chrono::milliseconds(10);

    if (!popup_open) {
      bool feeding_before = stage.feeding();
      to_shell.clear();
      bool hot_key = stage.ToShell(bytes, length, hot_key_on, to_shell);
      Check(hot_key_on || !hot_key);
      if (!hot_key && !feeding_before && !stage.feeding()) {
        Check(to_shell == std::string(bytes, length));
      }
      stage.TakeForTick(to_shell);
      if (hot_key) {
        stage.BeginPopup();
        popup_open = true;
      }
      continue;
    }

    stage.ToPopup(bytes, length, pc, now);
    if (wait_over) stage.ForcePartialKey(pc);
    if (wait_over) Check(!stage.key_deadline());
    std::vector<int> expected;
    whole_reads.Push(bytes, length);
    int16_t key;
    // The PC's key queue takes keys while it has room, as a PC's keyboard buffer does.
    int queued_bytes = 0;
    while (whole_reads.Next(&key, wait_over)) {
      int bytes_of_key = key >= 256 ? 2 : 1;
      if (queued_bytes + bytes_of_key > kPcKeyQueueBytes) continue;
      queued_bytes += bytes_of_key;
      expected.push_back(key);
    }
    if (wait_over) Check(!whole_reads.pending());

    // The activation reads up to Esc, which closes the pop-up.
    size_t read_keys = 0;
    int k;
    while ((k = pc.TakeKey()) != 0) {
      Check(IsPcKeyCode(k));
      Check(read_keys < expected.size() && expected[read_keys] == k);
      ++read_keys;
      if (k == 27) break;
    }
    if (k != 27) {
      Check(read_keys == expected.size());
      continue;
    }
    if (pastes) stage.paste().Stuff(bytes, static_cast<int>(length), 0);
    stage.EndPopup(pc.UnreadKeyBytes());
    pc.EndPopup();
    whole_reads.Reset();
    popup_open = false;
    to_shell.clear();
    while (stage.feeding()) stage.TakeForTick(to_shell);
  }
  return 0;
}
