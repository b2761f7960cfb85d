// Fuzzes the tracker with a program's output and window resizes, then the restore after a
// pop-up: nothing may crash, the tracker's cursor never leaves its screen, and the restore's
// bytes, fed to a second tracker that saw the same output, leave its cursor on the screen too.
// The program's output reaches both trackers through the guard, as it does in the host: the
// tracker is never handed what the guard keeps from libvterm.
//
// Input: two bytes of set-up (rows, columns), then records: FFh and two bytes is a resize to
// those rows and columns; any other header byte is a chunk of output of 1 + its bits 0-5
// bytes, bit 6 telling that no scrolling margins are set (long text may be skipped).
#include "platform/host/screen_restore.h"
#include "platform/host/vterm_guard.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using vorlent::Renderer;
using vorlent::TerminalCaps;
using vorlent::TrackedScreen;
using vorlent::Tracker;

int Rows(uint8_t b) {
  return 1 + b % 60;
}
int Columns(uint8_t b) {
  return 1 + b % 130;
}

void CheckCursor(const Tracker& t) {
  int row, column;
  t.Cursor(&row, &column);
  if (row < 0 || column < 0 || row >= t.rows() || column >= t.columns()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TerminalCaps caps = [] {
    TerminalCaps c;
    c.Load("xterm-256color");
    return c;
  }();
  if (size < 2 || !caps.loaded()) return 0;
  Tracker program(Rows(data[0]), Columns(data[1]));
  vorlent::VtermGuard guard;
  std::string output;  // what the second tracker is fed: the output at the size it ended with
  size_t i = 2;
  while (i < size) {
    uint8_t header = data[i++];
    if (header == 0xFF) {
      if (i + 2 > size) break;
      program.Resize(Rows(data[i]), Columns(data[i + 1]));
      CheckCursor(program);
      output.clear();
      i += 2;
      continue;
    }
    size_t length = 1 + (header & 0x3F);
    if (length > size - i) length = size - i;
    const char* bytes = reinterpret_cast<const char*>(data + i);
    const bool whole_screen_scrolls = (header & 0x40) != 0;
    guard.Pass(bytes, length, [&](const char* p, size_t n) {
      program.Write(p, n, whole_screen_scrolls);
      output.append(p, n);
    });
    CheckCursor(program);
    i += length;
  }

  TrackedScreen screen;
  program.Capture(screen);
  Tracker terminal(screen.rows, screen.columns);
  terminal.Write(output.data(), output.size());
  std::string bytes;
  screen.modes.AppendDrawingState(bytes);
  Renderer renderer(caps);
  renderer.Resize(screen.rows, screen.columns);
  renderer.Invalidate();
  vorlent::AppendScreenRestore(screen, renderer, caps, bytes);
  terminal.Write(bytes.data(), bytes.size());
  CheckCursor(terminal);
  return 0;
}
