// Fuzzes what the resident host does with the shell's output: the tracker (libvterm) and the
// scanner take every byte, with the terminal's size changing between reads, passing through
// (text that scrolls away may be skipped) or held during a pop-up (kept for the replay, queries
// answered). After each read the host's questions are asked as it asks them: the screen, the
// cursor, the pen, open sequences. Nothing may crash or hang; the cursor stays on the screen.
//
// Input: two bytes for the first size (rows 1 + b0 % 64, columns 1 + b1 % 160), then records:
// a header byte 0xFF followed by two size bytes is a resize; any other header is a read of
// (header & 0x7F) + 1 bytes, held when bit 7 is set.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/output_path.h"
#include "platform/host/output_scanner.h"
#include "platform/host/tracker.h"
#include "platform/host/vterm_guard.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

int Rows(uint8_t b) {
  return 1 + b % 64;
}
int Columns(uint8_t b) {
  return 1 + b % 160;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  vorlent::Tracker tracker(Rows(data[0]), Columns(data[1]));
  vorlent::OutputScanner scanner;
  vorlent::VtermGuard guard;
  std::vector<vorlent::TermCell> cells;
  std::string kept;
  size_t at = 2;
  while (at < size) {
    uint8_t header = data[at++];
    if (header == 0xFF) {
      if (at + 2 > size) break;
      tracker.Resize(Rows(data[at]), Columns(data[at + 1]));
      vorlent::KeepCursorOnScreen(tracker);
      at += 2;
    } else {
      size_t length = std::min<size_t>((header & 0x7F) + 1, size - at);
      bool held = (header & 0x80) != 0;
      tracker.SetAnswering(held);
      kept.clear();
      vorlent::TrackShellOutput(&tracker, guard, scanner, reinterpret_cast<const char*>(data + at),
                                length, held ? &kept : nullptr);
      // What is kept for the replay is the output itself, less the queries.
      Check(kept.size() <= length);
      tracker.TakeAnswers();
      at += length;
    }
    tracker.Snapshot(cells);
    Check(cells.size() == static_cast<size_t>(tracker.rows()) * tracker.columns());
    int row = -1, column = -1;
    tracker.Cursor(&row, &column);
    Check(row >= 0 && row < tracker.rows() && column >= 0 && column <= tracker.columns());
    tracker.Pen();
    (void)scanner.in_sequence();
    (void)scanner.in_synchronized_update();
  }
  std::string modes;
  scanner.AppendModeState(modes);
  scanner.AppendModeRestore(modes);
  return 0;
}
