// The control strings of the user's terminal, read once from its terminfo entry (ncurses'
// terminfo database), and the few facts about it the renderer needs: how many colours it has,
// whether it takes 24-bit colour, whether it is the Linux console.
#pragma once

#include <string>

namespace vorlent {

// Reads the string capabilities `names` (extended names too) of `term` (TERM when null) into
// `values`; one the entry lacks, or every one when there is no entry, stays empty.
void ReadTerminfoStrings(const char* term, const char* const* names, int count,
                         std::string* values);

class TerminalCaps {
 public:
  // Reads the entry of `term` (the TERM variable when null). False when there is none or it
  // cannot address the cursor; the caps then stay empty.
  bool Load(const char* term);

  bool loaded() const { return !cup_.empty(); }
  int colours() const { return colours_; }
  bool true_colour() const { return true_colour_; }
  bool linux_console() const { return linux_console_; }
  // The user asked programs for no colour (NO_COLOR set and not empty): the pop-up takes the
  // monochrome look. The shell program's own colours are still written back as they were.
  bool no_colour() const { return no_colour_; }
  // The pop-up's look: monochrome on a terminal of fewer than 8 colours or when asked.
  bool monochrome() const { return colours_ < 8 || no_colour_; }
  // The terminal takes UTF-8 (the locale's character set says so); without it, only ASCII and
  // the terminal's line-drawing set are written. True until set.
  bool utf8() const { return utf8_; }
  void SetUtf8(bool utf8) { utf8_ = utf8; }
  // The character that shows VT100 line-drawing character `vt100` in the terminal's alternate
  // set (terminfo acsc), or 0 when the terminal has none for it.
  char LineDrawingChar(char vt100) const;
  // Into and out of the line-drawing set: on a terminal that is not UTF-8 with the entry's
  // smacs and rmacs (enacs, the set's designation, comes first once); else, and on UTF-8
  // terminals, by designating G0 (ESC ( 0 and ESC ( B), which every terminal that showed line
  // drawing takes.
  void EnableLineDrawing(std::string& out) const;
  void LineDrawingOn(std::string& out) const;
  void LineDrawingOff(std::string& out) const;
  // True when EnableLineDrawing writes something (it designates the set G1).
  bool enables_line_drawing() const { return !utf8_ && !enacs_.empty() && !smacs_.empty(); }
  const std::string& name() const { return name_; }

  // Each appends the control string (padding removed) to `out`; a capability the terminal
  // lacks appends nothing.
  void MoveCursor(std::string& out, int row, int column) const;
  void ResetAttributes(std::string& out) const { out += sgr0_; }
  void Bold(std::string& out) const { out += bold_; }
  void Underline(std::string& out) const { out += smul_; }
  void Blink(std::string& out) const { out += blink_; }
  void Reverse(std::string& out) const { out += rev_; }
  void Italic(std::string& out) const { out += sitm_; }
  void Invisible(std::string& out) const { out += invis_; }
  void Foreground(std::string& out, int index) const;
  void Background(std::string& out, int index) const;
  void HideCursor(std::string& out) const { out += civis_; }
  void ShowCursor(std::string& out) const { out += cnorm_; }
  void ClearScreen(std::string& out) const { out += clear_; }
  // The cursor's style (Ss, DECSCUSR: 1 blinking block, 3 blinking underline ...), and the
  // terminal's own style back (Se, else style 0); nothing without Ss.
  bool has_cursor_styles() const { return !ss_.empty(); }
  void CursorStyle(std::string& out, int style) const;
  void DefaultCursorStyle(std::string& out) const;
  // Replaces the cursor's line by a new blank one, the others staying where they are; empty
  // when the terminal cannot delete and insert lines.
  const std::string& renew_line() const { return renew_line_; }

  // Sets the caps directly, for tests of terminals that no terminfo entry describes.
  void SetColoursForTest(int colours, bool true_colour) {
    colours_ = colours;
    true_colour_ = true_colour;
  }

 private:
  std::string name_;
  std::string cup_, sgr0_, bold_, smul_, blink_, rev_, sitm_, invis_;
  std::string setaf_, setab_, civis_, cnorm_, clear_, renew_line_, ss_, se_;
  std::string acsc_, smacs_, rmacs_, enacs_;
  bool utf8_ = true;
  int colours_ = 0;
  bool no_colour_ = false;
  bool true_colour_ = false;
  bool linux_console_ = false;
};

}  // namespace vorlent
