// The cursor goes last but for the modes that leave it alone: setting the margins and origin
// mode moves it home, and putting it where it was clears a pending wrap, which only printing
// the last character again brings back.
#include "platform/host/screen_restore.h"

#include <algorithm>

namespace vorlent {

void AppendScreenRestore(const TrackedScreen& screen, Renderer& renderer, const TerminalCaps& caps,
                         std::string& out) {
  renderer.Paint(screen.cells.data(), screen.rows, screen.columns, screen.columns, out);
  const TerminalModes& modes = screen.modes;
  modes.AppendMarginsAndOrigin(out);

  // The terminal may have become smaller since: the cursor stays on it. In origin mode its
  // rows count from the top margin.
  int row = std::max(0, std::min(screen.cursor_row, std::min(screen.rows, renderer.rows()) - 1));
  int column =
      std::max(0, std::min(screen.cursor_column, std::min(screen.columns, renderer.columns()) - 1));
  bool rewrite = screen.pending_wrap && row == screen.cursor_row && column == screen.cursor_column;
  int cell_row = row;
  if (modes.origin() && modes.margins_set()) row -= modes.margin_top();
  if (rewrite) {
    // Printed again in its place, the last character leaves the cursor waiting to wrap.
    const TermCell& cell = screen.cells[static_cast<size_t>(cell_row) * screen.columns + column];
    caps.MoveCursor(out, row, column);
    renderer.SetPen(cell.style, out);
    if (cell.line_drawing) out += "\x1b(0";
    if (cell.length == 0 || cell.width == 0) {
      out += ' ';
    } else {
      out.append(cell.glyph, cell.length);
    }
    if (cell.line_drawing) out += "\x1b(B";
  } else {
    caps.MoveCursor(out, row, column);
  }
  modes.AppendCharsetsAndModes(out);
  renderer.SetPen(screen.pen, out);
  if (screen.cursor_visible) {
    caps.ShowCursor(out);
  } else {
    caps.HideCursor(out);
  }
  renderer.ForgetPenAndCursor();
}

}  // namespace vorlent
