// The screen a terminal would show for what a benchmark's pseudo-terminal received (a header
// only: every bench/*.cc is a program of its own). A program that redraws only the cells that
// changed sends no whole line of text, so waiting for a text means looking at the screen.
#pragma once

#include <vterm.h>

#include <string>

namespace vorlent::bench {

class ScreenModel {
 public:
  ScreenModel(int rows, int columns) : rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~ScreenModel() { vterm_free(vt_); }
  ScreenModel(const ScreenModel&) = delete;
  ScreenModel& operator=(const ScreenModel&) = delete;

  void Feed(const char* bytes, size_t n) { vterm_input_write(vt_, bytes, n); }

  // The screen's text, rows joined by '\n' (characters outside ASCII as '?': the texts looked
  // for are ASCII).
  std::string Text() const {
    std::string text;
    for (int r = 0; r < rows_; ++r) {
      for (int c = 0; c < columns_; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        uint32_t ch = cell.chars[0];
        text += ch == 0 ? ' ' : ch < 0x80 ? static_cast<char>(ch) : '?';
      }
      text += '\n';
    }
    return text;
  }
  bool Shows(const std::string& text) const { return Text().find(text) != std::string::npos; }

 private:
  int rows_, columns_;
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace vorlent::bench
