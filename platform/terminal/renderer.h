// The renderer: keeps what the terminal shows, cell by cell, and brings it to a new picture by
// writing only the cells that differ, in runs, with the terminal's own control strings. It
// also knows the terminal's cursor and pen, so that it never repeats a control string whose
// effect is already there. Output is appended to a string the caller writes to the terminal.
#pragma once

#include <string>
#include <vector>

#include "platform/terminal/term_cell.h"
#include "platform/terminal/terminal_caps.h"

namespace vorlent {

class Renderer {
 public:
  explicit Renderer(const TerminalCaps& caps) : caps_(caps) {}

  // The terminal's size. The picture is kept where it still fits; the rest counts as unknown.
  void Resize(int rows, int columns);
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // Nothing is known of the terminal: the next Paint clears it and draws every cell.
  void Invalidate();
  // The terminal shows `cells` (rows x columns from the top-left, `stride` cells a row) and
  // the pen and cursor are unknown.
  void Assume(const TermCell* cells, int rows, int columns, int stride);
  void AssumeCursor(bool visible, int row, int column);

  // Brings the top-left rows x columns of the terminal to `cells`. Only the part that lies on
  // the terminal is drawn.
  void Paint(const TermCell* cells, int rows, int columns, int stride, std::string& out);
  // Shows or hides the cursor and moves it to row, column.
  void PlaceCursor(bool visible, int row, int column, std::string& out);
  // Moves the cursor to row, column, shown or not.
  void MoveCursor(int row, int column, std::string& out) { MoveTo(row, column, out); }
  // Sets the cursor's style (DECSCUSR numbering, TerminalCaps::CursorStyle), written only when
  // it differs from the style this renderer wrote last.
  void SetCursorStyle(int style, std::string& out);
  // True when a style was written since ForgetCursorStyle: the terminal's own is to come back.
  bool cursor_style_written() const { return cursor_style_ >= 0; }
  void ForgetCursorStyle() { cursor_style_ = -1; }
  // Sets the pen to `style` for text that others write after us.
  void SetPen(const TermStyle& style, std::string& out);
  // The pen is whatever the terminal's default is after a reset.
  void ResetPen(std::string& out);
  // Someone else wrote to the terminal: the pen and the cursor are no longer known.
  void ForgetPenAndCursor();

  const TermCell& shown(int row, int column) const {
    return shown_[static_cast<size_t>(row) * columns_ + column];
  }

 private:
  void WriteColour(const TermColour& colour, bool foreground, std::string& out);
  void MoveTo(int row, int column, std::string& out);
  // Selects the line-drawing set as G0 for cells drawn with it, and ASCII again after them.
  void SetLineDrawing(bool on, std::string& out);
  TermCell& At(int row, int column) { return shown_[static_cast<size_t>(row) * columns_ + column]; }

  const TerminalCaps& caps_;
  int rows_ = 0;
  int columns_ = 0;
  std::vector<TermCell> shown_;
  std::vector<uint8_t> changed_;
  bool cleared_pending_ = true;
  bool pen_known_ = false;
  TermStyle pen_;
  int cursor_row_ = -1;  // -1: unknown
  int cursor_column_ = -1;
  int cursor_visible_ = -1;  // -1 unknown, 0 hidden, 1 shown
  bool line_drawing_ = false;
  int cursor_style_ = -1;  // -1: none written, the terminal's own
};

}  // namespace vorlent
