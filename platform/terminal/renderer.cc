// Drawing by difference. A row is scanned for cells that differ from what is shown; a run of
// them is written after one cursor movement, and short stretches of unchanged cells inside a
// run are written again rather than paying for a second movement.
#include "platform/terminal/renderer.h"

#include <algorithm>
#include <cstdio>

namespace vorlent {
namespace {

// Unchanged cells worth rewriting to save a cursor movement (about 8 bytes).
constexpr int kRunGap = 4;

}  // namespace

void Renderer::Resize(int rows, int columns) {
  if (rows < 0) rows = 0;
  if (columns < 0) columns = 0;
  std::vector<TermCell> kept(static_cast<size_t>(rows) * columns);
  for (int r = 0; r < rows && r < rows_; ++r) {
    for (int c = 0; c < columns && c < columns_; ++c)
      kept[static_cast<size_t>(r) * columns + c] = At(r, c);
  }
  shown_.swap(kept);
  rows_ = rows;
  columns_ = columns;
  changed_.assign(static_cast<size_t>(columns), 0);
  cursor_row_ = cursor_column_ = -1;
}

void Renderer::Invalidate() {
  cleared_pending_ = true;
  ForgetPenAndCursor();
}

void Renderer::Assume(const TermCell* cells, int rows, int columns, int stride) {
  cleared_pending_ = false;
  std::fill(shown_.begin(), shown_.end(), TermCell());
  for (int r = 0; r < rows && r < rows_; ++r) {
    for (int c = 0; c < columns && c < columns_; ++c)
      At(r, c) = cells[static_cast<size_t>(r) * stride + c];
  }
  ForgetPenAndCursor();
}

void Renderer::AssumeCursor(bool visible, int row, int column) {
  cursor_visible_ = visible ? 1 : 0;
  cursor_row_ = row;
  cursor_column_ = column;
}

void Renderer::ForgetPenAndCursor() {
  pen_known_ = false;
  cursor_row_ = cursor_column_ = -1;
  cursor_visible_ = -1;
}

void Renderer::ResetPen(std::string& out) {
  caps_.ResetAttributes(out);
  pen_ = TermStyle();
  pen_known_ = true;
}

// A colour from the program's own screen is written the way the program must have written it
// (24-bit or 256-colour SGR) when the terminal's entry has no control string for it: the
// terminal showed it before, so it takes it again.
void Renderer::WriteColour(const TermColour& colour, bool foreground, std::string& out) {
  int colours = caps_.colours();
  if (colours < 8 || colour.kind == TermColour::kDefault) return;
  char buffer[32];
  if (colour.kind == TermColour::kRgb) {
    std::snprintf(buffer, sizeof buffer, "\x1b[%d;2;%d;%d;%dm", foreground ? 38 : 48, colour.red,
                  colour.green, colour.blue);
    out += buffer;
    return;
  }
  if (colour.index >= colours) {
    std::snprintf(buffer, sizeof buffer, "\x1b[%d;5;%dm", foreground ? 38 : 48, colour.index);
    out += buffer;
    return;
  }
  if (foreground) {
    caps_.Foreground(out, colour.index);
  } else {
    caps_.Background(out, colour.index);
  }
}

void Renderer::SetPen(const TermStyle& style, std::string& out) {
  if (pen_known_ && pen_ == style) return;
  bool drops_flag =
      (pen_.flags & ~style.flags) != 0 ||
      ((pen_.flags & TermStyle::kUnderline) && pen_.underline_shape != style.underline_shape);
  bool drops_colour =
      (pen_.fg.kind != TermColour::kDefault && style.fg.kind == TermColour::kDefault) ||
      (pen_.bg.kind != TermColour::kDefault && style.bg.kind == TermColour::kDefault);
  if (!pen_known_ || drops_flag || drops_colour) ResetPen(out);
  uint8_t add = style.flags & ~pen_.flags;
  if (add & TermStyle::kBold) caps_.Bold(out);
  if ((add & TermStyle::kUnderline) && style.underline_shape != 0) {
    // A double or curly underline the program drew; the terminal took it from the program.
    out += "\x1b[4:";
    out += static_cast<char>('0' + style.underline_shape % 10);
    out += 'm';
  } else if (add & TermStyle::kUnderline) {
    caps_.Underline(out);
  }
  if (add & TermStyle::kBlink) caps_.Blink(out);
  if (add & TermStyle::kReverse) caps_.Reverse(out);
  if (add & TermStyle::kItalic) caps_.Italic(out);
  if (add & TermStyle::kInvisible) caps_.Invisible(out);
  if (add & TermStyle::kStrike) out += "\x1b[9m";
  if (add & TermStyle::kDim) out += "\x1b[2m";
  if (!(pen_.fg == style.fg)) WriteColour(style.fg, true, out);
  if (!(pen_.bg == style.bg)) WriteColour(style.bg, false, out);
  pen_ = style;
  pen_known_ = true;
}

void Renderer::MoveTo(int row, int column, std::string& out) {
  if (cursor_row_ == row && cursor_column_ == column) return;
  caps_.MoveCursor(out, row, column);
  cursor_row_ = row;
  cursor_column_ = column;
}

void Renderer::Paint(const TermCell* cells, int rows, int columns, int stride, std::string& out) {
  if (cleared_pending_) {
    ResetPen(out);
    caps_.ClearScreen(out);
    std::fill(shown_.begin(), shown_.end(), TermCell());
    cursor_row_ = cursor_column_ = 0;
    cleared_pending_ = false;
  }
  rows = std::min(rows, rows_);
  columns = std::min(columns, columns_);
  for (int r = 0; r < rows; ++r) {
    const TermCell* line = cells + static_cast<size_t>(r) * stride;
    // A line whose end is blank, to the terminal's last column, ends as a program's does: the
    // blanks after its last text are not written, so that the terminal knows where the line
    // ends (a terminal that rewraps lines on a resize would otherwise carry them along).
    int tail = columns;
    bool blank_beyond = true;
    for (int c = columns; c < columns_ && blank_beyond; ++c) blank_beyond = At(r, c) == TermCell();
    if (blank_beyond && !caps_.renew_line().empty()) {
      while (tail > 0 && line[tail - 1] == TermCell()) --tail;
    }
    bool any = false;
    for (int c = 0; c < columns; ++c) {
      changed_[c] = !(At(r, c) == line[c]);
      any = any || changed_[c];
    }
    if (!any) continue;
    // Where the blank tail of a line changes, the line is replaced by a new blank one and its
    // text written again: a terminal counts erased cells as used, and tmux carries them
    // through a rewrap on a resize; a line deleted and inserted again is new. The other lines
    // move up and back, unchanged.
    if (tail < columns) {
      bool tail_changed = false;
      for (int c = tail; c < columns; ++c) tail_changed = tail_changed || changed_[c];
      if (tail_changed) {
        MoveTo(r, 0, out);
        SetPen(TermStyle(), out);
        out += caps_.renew_line();
        for (int c = 0; c < columns_; ++c) At(r, c) = TermCell();
        for (int c = 0; c < columns; ++c) changed_[c] = c < tail && !(line[c] == TermCell());
      }
    }
    // A wide character and the column it covers are drawn together.
    for (int c = 0; c < columns; ++c) {
      if (!changed_[c]) continue;
      if (c > 0 && (line[c].width == 0 || At(r, c).width == 0)) changed_[c - 1] = 1;
      if (c + 1 < columns && (line[c].width == 2 || At(r, c).width == 2)) changed_[c + 1] = 1;
    }
    int c = 0;
    while (c < columns) {
      if (!changed_[c]) {
        ++c;
        continue;
      }
      MoveTo(r, c, out);
      while (c < columns) {
        if (!changed_[c]) {
          // Bridge a short gap of plain unchanged cells; otherwise end the run.
          int next = c;
          while (next < columns && !changed_[next] && next - c < kRunGap && line[next].width == 1)
            ++next;
          if (next >= columns || !changed_[next]) break;
        }
        const TermCell& cell = line[c];
        int width = cell.width == 2 && c + 1 < columns ? 2 : 1;
        SetPen(cell.style, out);
        SetLineDrawing(cell.line_drawing && cell.width == 1, out);
        if (cell.width == 0 || (cell.width == 2 && width == 1) || cell.length == 0) {
          out += ' ';
          At(r, c) = TermCell();
          At(r, c).style = cell.style;
        } else {
          out.append(cell.glyph, cell.length);
          At(r, c) = cell;
        }
        if (width == 2) {
          At(r, c + 1) = line[c + 1];
          At(r, c + 1).width = 0;
        }
        c += width;
      }
      SetLineDrawing(false, out);
      // After the last column the terminal waits to wrap: its cursor is not where we think.
      if (c >= columns_) {
        cursor_row_ = cursor_column_ = -1;
      } else {
        cursor_column_ = c;
      }
    }
  }
}

void Renderer::SetLineDrawing(bool on, std::string& out) {
  if (line_drawing_ == on) return;
  if (on) {
    caps_.LineDrawingOn(out);
  } else {
    caps_.LineDrawingOff(out);
  }
  line_drawing_ = on;
}

void Renderer::SetCursorStyle(int style, std::string& out) {
  if (style == cursor_style_ || !caps_.has_cursor_styles()) return;
  caps_.CursorStyle(out, style);
  cursor_style_ = style;
}

void Renderer::PlaceCursor(bool visible, int row, int column, std::string& out) {
  if (visible && row >= 0 && column >= 0 && row < rows_ && column < columns_) {
    MoveTo(row, column, out);
  }
  int want = visible ? 1 : 0;
  if (cursor_visible_ != want) {
    if (visible) {
      caps_.ShowCursor(out);
    } else {
      caps_.HideCursor(out);
    }
    cursor_visible_ = want;
  }
}

}  // namespace vorlent
