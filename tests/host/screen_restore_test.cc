// The restore after a pop-up, seen by a second tracker standing in for the terminal: the
// terminal saw the program's output, then the pop-up's drawing over all of it, then the
// restore; afterwards it must hold the same cells, cursor, pen and modes as the program left,
// and the program's next output must land on both alike.
#include "platform/host/screen_restore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlent {
namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;

void Write(Tracker& t, const std::string& s) {
  t.Write(s.data(), s.size());
}

std::string Describe(const TermCell& c) {
  return "'" + std::string(c.glyph, c.length) + "' width " + std::to_string(c.width) + " flags " +
         std::to_string(c.style.flags) + " underline " + std::to_string(c.style.underline_shape) +
         (c.line_drawing ? " line drawing" : "");
}

void ExpectSame(const Tracker& want, const Tracker& got, const std::string& what) {
  TrackedScreen a, b;
  want.Capture(a);
  got.Capture(b);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const TermCell& x = a.cells[static_cast<size_t>(r) * kColumns + c];
      const TermCell& y = b.cells[static_cast<size_t>(r) * kColumns + c];
      // The covered half of a wide character is only a place: libvterm keeps what it last held.
      if (x.width == 0 && y.width == 0) continue;
      ASSERT_TRUE(x == y) << what << " at " << r << "," << c << ": " << Describe(x) << " became "
                          << Describe(y);
    }
  }
  EXPECT_EQ(a.cursor_row, b.cursor_row) << what;
  EXPECT_EQ(a.cursor_column, b.cursor_column) << what;
  EXPECT_EQ(a.cursor_visible, b.cursor_visible) << what;
  EXPECT_EQ(a.pending_wrap, b.pending_wrap) << what;
  EXPECT_TRUE(a.pen == b.pen) << what;
  EXPECT_TRUE(a.modes.SameModes(b.modes)) << what;
}

TEST(ScreenRestore, TheTerminalGetsBackEveryCellModeAndTheCursor) {
  TerminalCaps caps;
  ASSERT_TRUE(caps.Load("xterm-256color"));
  caps.SetColoursForTest(256, true);
  const std::string text = "\x1b[H\x1b[2Jfirst line\r\n  indented   gaps  \r\n";
  struct Case {
    const char* name;
    std::string output;
  } cases[] = {
      {"plain lines, the cursor after them", text + "prompt$ "},
      {"every attribute",
       "\x1b[1mbold\x1b[m \x1b[3mitalic\x1b[m \x1b[4mul\x1b[m \x1b[4:2mdouble\x1b[m "
       "\x1b[4:3mcurly\x1b[m \x1b[5mblink\x1b[m \x1b[7mrev\x1b[m \x1b[9mstrike\x1b[m "
       "\x1b[2mdim\x1b[m \x1b[8msecret\x1b[m \x1b[2;8;1;4mall\x1b[m"},
      {"colours",
       "\x1b[31;42mbasic\x1b[91;104mbright\x1b[38;5;208;48;5;17mindexed\x1b[m"
       "\x1b[38;2;1;2;3;48;2;250;128;0mtrue\x1b[39mdefault fg\x1b[m"},
      {"wide and combining characters", "\xE4\xB8\xAD\xE6\x96\x87 e\xCC\x81 \xF0\x9F\x98\x80"},
      {"the cursor waiting to wrap", text + std::string(kColumns, 'w')},
      {"waiting to wrap after a wide character",
       text + std::string(kColumns - 2, 'w') + "\xE4\xB8\xAD"},
      {"waiting to wrap on the bottom row", "\x1b[25;1H" + std::string(kColumns, 'b')},
      {"insert mode", text + "\x1b[4h"},
      {"origin mode in a scroll region", text + "\x1b[5;15r\x1b[?6h\x1b[3;4Hin region"},
      {"a scroll region alone", text + "\x1b[3;20r\x1b[10;1Hmid"},
      {"the reverse screen", text + "\x1b[?5h"},
      {"line drawing in G0", text + "\x1b(0lqqk\r\nx  x"},
      {"line drawing shifted out", text + "\x1b)0\x0elqk\x0f plain \x0exx"},
      {"line drawing drawn, then ASCII", "\x1b(0mqj\x1b(B done"},
      {"the cursor hidden", text + "\x1b[?25l"},
      {"the pen left bold red", text + "\x1b[1;31m"},
      {"the pen left dim and concealed", text + "\x1b[2;8m"},
      {"no autowrap", text + "\x1b[?7l" + std::string(kColumns + 5, 'n')},
      {"the alternate screen", text + "\x1b[?1049h\x1b[H\x1b[2Jfull screen\x1b[5;5H"},
      {"all at once",
       "\x1b[?1049h\x1b[2J\x1b[1;33m\x1b)0\x0elqqk\x0f\x1b[4h\x1b[?5h"
       "\x1b[2;24r\x1b[?6h\x1b[10;1H" +
           std::string(kColumns, 'z') + "\x1b[?25l\x1b[2;3;38;5;100m"},
  };
  for (const Case& c : cases) {
    Tracker program(kRows, kColumns), terminal(kRows, kColumns);
    Write(program, c.output);
    Write(terminal, c.output);
    TrackedScreen screen;
    program.Capture(screen);

    // The pop-up: the modes it draws with, then a window over the whole screen.
    std::string bytes;
    screen.modes.AppendDrawingState(bytes);
    Renderer renderer(caps);
    renderer.Resize(kRows, kColumns);
    renderer.Assume(screen.cells.data(), kRows, kColumns, kColumns);
    std::vector<TermCell> window(static_cast<size_t>(kRows) * kColumns);
    for (TermCell& cell : window) {
      cell.SetGlyph("#", 1);
      cell.style.bg = TermColour::Indexed(4);
    }
    renderer.Paint(window.data(), kRows, kColumns, kColumns, bytes);
    renderer.PlaceCursor(true, 12, 40, bytes);

    AppendScreenRestore(screen, renderer, caps, bytes);
    Write(terminal, bytes);
    ExpectSame(program, terminal, c.name);

    // What the program writes next lands alike.
    const std::string next = "AB\r\nqq\x1b[1mC";
    Write(program, next);
    Write(terminal, next);
    ExpectSame(program, terminal, std::string(c.name) + ", then more output");
  }
}

}  // namespace
}  // namespace vorlent
