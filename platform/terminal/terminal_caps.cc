// Reading a terminfo entry through ncurses' low-level interface, without initialising curses:
// the strings are copied out and the entry freed again.
#include "platform/terminal/terminal_caps.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>
#include <cstring>

namespace vorlent {
namespace {

// Padding ("$<5>") is for hardware terminals of old; a pseudo-terminal needs none.
std::string WithoutPadding(const char* s) {
  std::string out;
  // tigetstr answers null for a string the entry lacks and -1 for a name that is no string
  // capability; both become an empty string here, which the rest of the code reads as "not
  // available".
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return out;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      // The loop's own step then passes the '>', so "ab$<5>c" gives "abc". A "$<" that is never
      // closed is copied as ordinary text.
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

// The result is a copy, so it outlives the entry, which the callers free with del_curterm.
std::string Cap(const char* name) {
  return WithoutPadding(tigetstr(const_cast<char*>(name)));
}

void AppendParam(std::string& out, const std::string& cap, int a, int b = 0) {
  if (cap.empty()) return;
  // A capability that takes one parameter, such as setaf, ignores b.
  char* s = tiparm(cap.c_str(), a, b);
  if (s != nullptr) out += s;
}

}  // namespace

void ReadTerminfoStrings(const char* term, const char* const* names, int count,
                         std::string* values) {
  // Cleared before anything can fail, so that the early returns leave no old values behind.
  for (int i = 0; i < count; ++i) values[i].clear();
  if (term == nullptr) term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return;
  // With somewhere to put the error, setupterm returns on failure; given a null pointer it would
  // print a message and exit the program.
  int error = 0;
  // cur_term is global to ncurses, so whatever entry was current is noted here and made current
  // again on both ways out.
  TERMINAL* previous = cur_term;
  if (setupterm(term, -1, &error) != OK) {
    set_curterm(previous);
    return;
  }
  for (int i = 0; i < count; ++i) values[i] = Cap(names[i]);
  TERMINAL* loaded_entry = cur_term;
  // The previous entry becomes current before the loaded one is freed, so cur_term is not left
  // pointing at freed memory.
  set_curterm(previous);
  del_curterm(loaded_entry);
}

bool TerminalCaps::Load(const char* term) {
  // The character set does not come from the entry, so it is carried across the reset, here and
  // when the load fails for want of cup.
  bool utf8 = utf8_;
  *this = TerminalCaps();
  utf8_ = utf8;
  if (term == nullptr) term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return false;
  int error = 0;
  TERMINAL* previous = cur_term;
  if (setupterm(term, -1, &error) != OK) {
    set_curterm(previous);
    return false;
  }
  name_ = term;
  cup_ = Cap("cup");
  sgr0_ = Cap("sgr0");
  bold_ = Cap("bold");
  smul_ = Cap("smul");
  blink_ = Cap("blink");
  rev_ = Cap("rev");
  sitm_ = Cap("sitm");
  invis_ = Cap("invis");
  setaf_ = Cap("setaf");
  setab_ = Cap("setab");
  civis_ = Cap("civis");
  cnorm_ = Cap("cnorm");
  clear_ = Cap("clear");
  ss_ = Cap("Ss");
  acsc_ = Cap("acsc");
  smacs_ = Cap("smacs");
  rmacs_ = Cap("rmacs");
  enacs_ = Cap("enacs");
  // The two are kept only as a pair: with one missing, LineDrawingOn and LineDrawingOff both fall
  // back to designating G0, and so still undo each other.
  if (smacs_.empty() || rmacs_.empty()) {
    smacs_.clear();
    rmacs_.clear();
  }
  se_ = Cap("Se");
  // A line replaced by a new blank one: deleted, and a blank one inserted in its place.
  if (!Cap("dl1").empty() && !Cap("il1").empty()) renew_line_ = Cap("dl1") + Cap("il1");
  int colours = tigetnum(const_cast<char*>("colors"));
  // A colour count is of use only when both foreground and background can be set; tigetnum's
  // negative answers also become 0.
  colours_ = (colours > 0 && !setaf_.empty() && !setab_.empty()) ? colours : 0;
  const char* colourterm = std::getenv("COLORTERM");
  true_colour_ =
      tigetflag(const_cast<char*>("RGB")) > 0 || tigetflag(const_cast<char*>("Tc")) > 0 ||
      (colourterm != nullptr &&
       (std::strcmp(colourterm, "truecolor") == 0 || std::strcmp(colourterm, "24bit") == 0));
  // Only the first five characters count, so a name such as "linux-16color" matches too.
  linux_console_ = std::strncmp(term, "linux", 5) == 0;
  const char* no_colour = std::getenv("NO_COLOR");
  no_colour_ = no_colour != nullptr && *no_colour != '\0';
  TERMINAL* loaded_entry = cur_term;
  set_curterm(previous);
  del_curterm(loaded_entry);
  if (cup_.empty()) {
    *this = TerminalCaps();
    utf8_ = utf8;
    return false;
  }
  return true;
}

void TerminalCaps::MoveCursor(std::string& out, int row, int column) const {
  // Row and column count from 0; an entry whose cup holds %i adds the 1 itself, so 4, 9 becomes
  // ESC [ 5 ; 10 H on an ANSI terminal.
  AppendParam(out, cup_, row, column);
}

char TerminalCaps::LineDrawingChar(char vt100) const {
  // acsc is pairs: the VT100 character, then the one this terminal shows it for.
  for (size_t i = 0; i + 1 < acsc_.size(); i += 2) {
    // With acsc "qqx|", 'x' is found at offset 2 and gives '|'; an odd last character has no
    // partner and is not looked at.
    if (acsc_[i] == vt100) return acsc_[i + 1];
  }
  return 0;
}

void TerminalCaps::EnableLineDrawing(std::string& out) const {
  if (enables_line_drawing()) out += enacs_;
}

void TerminalCaps::LineDrawingOn(std::string& out) const {
  out += !utf8_ && !smacs_.empty() ? smacs_ : "\x1b(0";
}

void TerminalCaps::LineDrawingOff(std::string& out) const {
  out += !utf8_ && !rmacs_.empty() ? rmacs_ : "\x1b(B";
}

void TerminalCaps::CursorStyle(std::string& out, int style) const {
  AppendParam(out, ss_, style);
}

void TerminalCaps::DefaultCursorStyle(std::string& out) const {
  if (ss_.empty()) return;
  if (se_.empty()) {
    AppendParam(out, ss_, 0);
  } else {
    out += se_;
  }
}

void TerminalCaps::Foreground(std::string& out, int index) const {
  AppendParam(out, setaf_, index);
}

void TerminalCaps::Background(std::string& out, int index) const {
  AppendParam(out, setab_, index);
}

}  // namespace vorlent
