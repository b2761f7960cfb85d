// The terminal-state tracker: libvterm fed with everything the shell's programs write, so
// that the host knows the screen (cells, cursor, pen, which screen buffer, the modes that
// change drawing) at every moment. While a pop-up holds the terminal it also answers the
// programs' queries (device attributes, cursor position), which the real terminal cannot see
// then.
//
// Where libvterm and the common terminals (xterm, VTE, tmux) differ, the tracker follows the
// terminals: a shrinking window loses the rows below the cursor first, DECCOLM clears the
// screen, double-width lines and national character sets are not taken. Dim and conceal, which
// libvterm's cells cannot hold, ride in their font number (TerminalModes::kFontDim). What
// libvterm cannot hold at all (overline, the colour of an underline, dotted and dashed
// underlines, whether colours 0 to 15 came as 256-colour indexes) is not kept.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/host/terminal_modes.h"
#include "platform/terminal/term_cell.h"

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace vorlent {

// Everything the tracker knows of the program's screen at one moment, for putting it back.
struct TrackedScreen {
  std::vector<TermCell> cells;  // rows x columns, row by row
  int rows = 0;
  int columns = 0;
  int cursor_row = 0;
  int cursor_column = 0;
  bool cursor_visible = true;
  // The cursor waits in the last column: the next character starts the next line.
  bool pending_wrap = false;
  TermStyle pen;
  TerminalModes modes;
};

class Tracker {
 public:
  Tracker(int rows, int columns);
  ~Tracker();
  Tracker(const Tracker&) = delete;
  Tracker& operator=(const Tracker&) = delete;

  // Feeds the program's output. `whole_screen_scrolls`: no scrolling margins are set, so a line
  // feed on the bottom row scrolls the whole screen, and the output does not continue an open
  // sequence; long runs of plain text are then skipped up to the lines that stay on the screen
  // (their colour changes are still taken). Returns how many leading bytes were skipped: text,
  // C0 controls of text and complete colour changes only. The bytes are what the guard in
  // front of the tracker (VtermGuard) passed on: libvterm fails on some raw output.
  size_t Write(const char* bytes, size_t length, bool whole_screen_scrolls = false);
  void Resize(int rows, int columns);
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // The whole screen, rows x columns cells row by row.
  void Snapshot(std::vector<TermCell>& cells) const;
  TermCell Cell(int row, int column) const;
  void Cursor(int* row, int* column) const;
  bool cursor_visible() const { return cursor_visible_; }
  // The pen that text written now would get.
  TermStyle Pen() const;
  // True when the cursor waits in the last column for the next character to wrap it.
  bool pending_wrap() const { return pending_wrap_; }
  const TerminalModes& modes() const { return modes_; }
  // All of the above at once; `screen` keeps its storage from call to call.
  void Capture(TrackedScreen& screen) const;

  // While answering, replies to queries collect here for the host to send to the program.
  void SetAnswering(bool on) { answering_ = on; }
  std::string TakeAnswers();

 private:
  friend struct TrackerCallbacks;
  size_t SkipScrolledText(const char* bytes, size_t length);
  // Write, for bytes the modes have read.
  size_t WriteRead(const char* bytes, size_t length, bool whole_screen_scrolls);
  // Feeds bytes[from, to) to libvterm with the modes' corrections that fall in it.
  void FeedVterm(const char* bytes, size_t from, size_t to);
  void ClearRowsLostBelowCursor(int lost);
  void KeepCursorOnScreen();

  std::string kept_pen_changes_;
  TerminalModes modes_;
  TerminalModes::Corrections corrections_;
  int next_correction_ = 0;
  bool cursor_moved_ = false;
  bool pending_wrap_ = false;
  bool vterm_reverse_ = false;
  // A C2 that ended the last chunk (it may begin a C1 control in UTF-8) waits for the next.
  bool held_c2_ = false;

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  int rows_;
  int columns_;
  bool cursor_visible_ = true;
  bool answering_ = false;
  std::string answers_;
};

}  // namespace vorlent
