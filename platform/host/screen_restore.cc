// The cursor goes last but for the modes that leave it alone: setting the margins and origin
// mode moves it home, and putting it where it was clears a pending wrap, which only printing
// the last character again brings back.
#include "platform/host/screen_restore.h"

namespace vorlent {

void AppendScreenRestore(const TrackedScreen& screen, Renderer& renderer, const TerminalCaps& caps,
                         std::string& out) {
  renderer.Paint(screen.cells.data(), screen.rows, screen.columns, screen.columns, out);
  const TerminalModes& modes = screen.modes;
  modes.AppendMarginsAndOrigin(out);

  // In origin mode the cursor's rows count from the top margin.
  int row = screen.cursor_row;
  int column = screen.cursor_column;
  if (modes.origin() && modes.margins_set()) row -= modes.margin_top();
  bool rewrite = screen.pending_wrap && screen.cursor_row >= 0 && screen.cursor_row < screen.rows &&
                 column >= 0 && column < screen.columns;
  if (rewrite) {
    // Printed again in its place, the last character leaves the cursor waiting to wrap.
    const TermCell& cell =
        screen.cells[static_cast<size_t>(screen.cursor_row) * screen.columns + column];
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
