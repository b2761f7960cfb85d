// The terminal-state tracker: libvterm fed with everything the shell's programs write, so
// that the host knows the screen (cells, cursor, pen, which screen buffer) at every moment.
// While a pop-up holds the terminal it also answers the programs' queries (device attributes,
// cursor position), which the real terminal cannot see then.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/terminal/term_cell.h"

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace vorlent {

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
  // C0 controls of text and complete colour changes only.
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

  // While answering, replies to queries collect here for the host to send to the program.
  void SetAnswering(bool on) { answering_ = on; }
  std::string TakeAnswers();

 private:
  friend struct TrackerCallbacks;
  size_t SkipScrolledText(const char* bytes, size_t length);

  std::string kept_pen_changes_;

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
