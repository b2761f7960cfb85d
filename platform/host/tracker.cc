// libvterm's screen layer keeps the cells; its state layer the cursor and pen. A cell's
// characters (a base and its combining marks) become one UTF-8 glyph.
// The file is longer than the host's others: feeding libvterm, the corrections it needs and
// reading its cells back are one model of the program's screen, kept together.
#include "platform/host/tracker.h"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/host/text_runs.h"
#include "platform/terminal/cp437.h"

namespace vorlent {
namespace {

// libvterm writes outside its buffers when a wide character meets a screen one column wide;
// a narrower window is tracked as this wide.
constexpr int kMinColumns = 2;

// Below this a chunk is written as it is: short output is what interactive programs write.
constexpr size_t kSkipWorthwhile = 1024;

// libvterm's underline kinds (single, double, curly) as SGR 4:n numbers them.
uint8_t UnderlineShape(int vterm_underline) {
  if (vterm_underline == VTERM_UNDERLINE_DOUBLE) return 2;
  if (vterm_underline == VTERM_UNDERLINE_CURLY) return 3;
  return 0;
}

TermColour FromVterm(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return {};
  if (VTERM_COLOR_IS_INDEXED(&c)) return TermColour::Indexed(c.indexed.idx);
  return TermColour::Rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

// What libvterm shows for each byte from 20h to 7Eh in the line-drawing set, read from
// libvterm itself once, so that a cell can be given back as the byte the program wrote.
const std::array<uint32_t, 128>& LineDrawingShown() {
  static const std::array<uint32_t, 128> table = [] {
    std::array<uint32_t, 128> shown{};
    VTerm* vt = vterm_new(1, 100);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    char bytes[3 + 95] = {'\x1b', '(', '0'};
    for (int b = 0x20; b < 0x7F; ++b) bytes[3 + b - 0x20] = static_cast<char>(b);
    vterm_input_write(vt, bytes, sizeof bytes);
    for (int b = 0x20; b < 0x7F; ++b) {
      VTermScreenCell cell;
      if (vterm_screen_get_cell(screen, VTermPos{0, b - 0x20}, &cell)) shown[b] = cell.chars[0];
    }
    vterm_free(vt);
    return shown;
  }();
  return table;
}

// The byte of the line-drawing set that shows as `shown`, or 0.
char LineDrawingByte(uint32_t shown) {
  const std::array<uint32_t, 128>& table = LineDrawingShown();
  for (int b = 0x20; b < 0x7F; ++b) {
    if (table[static_cast<size_t>(b)] == shown) return static_cast<char>(b);
  }
  return 0;
}

}  // namespace

struct TrackerCallbacks {
  static void Output(const char* bytes, size_t length, void* user) {
    auto* t = static_cast<Tracker*>(user);
    if (t->answering_) t->answers_.append(bytes, length);
  }
  static int TermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* t = static_cast<Tracker*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) t->cursor_visible_ = value->boolean != 0;
    if (prop == VTERM_PROP_REVERSE) t->vterm_reverse_ = value->boolean != 0;
    return 1;
  }
  static int MoveCursor(VTermPos, VTermPos, int, void* user) {
    static_cast<Tracker*>(user)->cursor_moved_ = true;
    return 1;
  }
};

namespace {
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, TrackerCallbacks::MoveCursor, TrackerCallbacks::TermProp, nullptr, nullptr,
    nullptr, nullptr,
};
}  // namespace

Tracker::Tracker(int rows, int columns)
    : rows_(std::max(rows, 1)), columns_(std::max(columns, kMinColumns)) {
  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, TrackerCallbacks::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  state_ = vterm_obtain_state(vt_);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  // libvterm loops for ever on a repeat (CSI b) before it has printed any character; one
  // space, erased at once, gives it a character to repeat.
  vterm_input_write(vt_, " \x1b[H\x1b[2J", 9);
}

Tracker::~Tracker() {
  vterm_free(vt_);
}

// A printing character in the last column leaves the cursor there, waiting to wrap, where any
// other character moves it on; libvterm keeps that to itself. So the last printing character
// of a chunk is fed on its own, and whether it moved the cursor tells.
size_t Tracker::Write(const char* bytes, size_t length, bool whole_screen_scrolls) {
  if (held_c2_ && length > 0) {
    // The C2 that ended the last chunk goes on only before a byte that makes it printable.
    held_c2_ = false;
    auto next = static_cast<uint8_t>(bytes[0]);
    if (next >= 0xA0 && next <= 0xBF) vterm_input_write(vt_, "\xC2", 1);
    if (next >= 0x80 && next <= 0x9F) {
      modes_.Feed(bytes, 1);
      return Write(bytes + 1, length - 1, false);
    }
  }
  size_t done = 0;
  for (;;) {
    corrections_.count = 0;
    next_correction_ = 0;
    size_t read = modes_.Feed(bytes + done, length - done, &corrections_);
    if (done + read == length)
      return WriteRead(bytes + done, read, whole_screen_scrolls && done == 0);
    // More corrections than one list holds: this part is fed as read, then the next.
    FeedVterm(bytes + done, 0, read);
    done += read;
  }
}

size_t Tracker::WriteRead(const char* bytes, size_t length, bool whole_screen_scrolls) {
  size_t skipped = 0;
  if (whole_screen_scrolls && length >= kSkipWorthwhile) skipped = SkipScrolledText(bytes, length);
  long last = modes_.last_text_start();
  if (length > skipped && modes_.ends_with_c2()) {
    held_c2_ = true;
    --length;
  }
  if (!modes_.last_was_text()) {
    pending_wrap_ = false;
    FeedVterm(bytes, skipped, length);
  } else if (last >= static_cast<long>(skipped) && last < static_cast<long>(length)) {
    FeedVterm(bytes, skipped, static_cast<size_t>(last));
    cursor_moved_ = false;
    FeedVterm(bytes, static_cast<size_t>(last), length);
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    VTermScreenCell cell;
    int width = vterm_screen_get_cell(screen_, pos, &cell) && cell.width == 2 ? 2 : 1;
    pending_wrap_ = !cursor_moved_ && modes_.autowrap() && pos.col + width >= columns_;
  } else {
    // Nothing printed in this chunk moved the cursor: what was pending still is.
    FeedVterm(bytes, skipped, length);
  }
  return skipped;
}

void Tracker::FeedVterm(const char* bytes, size_t from, size_t to) {
  while (next_correction_ < corrections_.count) {
    const TerminalModes::Correction& c = corrections_.list[static_cast<size_t>(next_correction_)];
    if (c.end > to) break;
    if (c.end > from) {
      size_t upto = c.end - c.drop;
      if (upto > from) vterm_input_write(vt_, bytes + from, upto - from);
      from = c.end;
    }
    if (c.bytes == TerminalModes::kCursorRestored) {
      KeepCursorOnScreen();
    } else if (c.bytes[0] != '\0') {
      vterm_input_write(vt_, c.bytes, std::strlen(c.bytes));
    }
    ++next_correction_;
  }
  if (from < to) vterm_input_write(vt_, bytes + from, to - from);
}

// A saved cursor restored outside a screen that has shrunk since goes to its nearest edge, as
// in the terminals: the last row (the bottom margin in origin mode) or the last column.
// libvterm keeps every cursor move that follows inside the screen or the margins, so a move far
// past the edge (or to the first row or column) lands there in either mode.
void Tracker::KeepCursorOnScreen() {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  if (pos.row < 0 || pos.row >= rows_) {
    const char* to_edge = pos.row < 0 ? "\x1b[1d" : "\x1b[9999d";
    vterm_input_write(vt_, to_edge, std::strlen(to_edge));
  }
  if (pos.col < 0 || pos.col >= columns_) {
    const char* to_edge = pos.col < 0 ? "\x1b[1G" : "\x1b[9999G";
    vterm_input_write(vt_, to_edge, std::strlen(to_edge));
  }
}

// Scrolling is what costs: every line feed on the bottom row moves the whole screen. Text that
// is followed, before any other control, by as many line feeds as the screen has rows, with the
// cursor on the bottom row, is certain to scroll off again, so only its colour changes (SGR
// sequences) need to be seen. Returns how many leading bytes were taken that way.
size_t Tracker::SkipScrolledText(const char* bytes, size_t length) {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  if (pos.row != rows_ - 1) return 0;
  // The leading run of text, tabs, carriage returns, line feeds, bells and SGR sequences.
  size_t end = 0;
  size_t newlines = 0;
  while (end < length) {
    end = TextRunEnd(bytes, end, length);
    if (end >= length) break;
    auto b = static_cast<unsigned char>(bytes[end]);
    if (b == 0x1B) {
      size_t k = end + 1;
      if (k >= length || bytes[k] != '[') break;
      ++k;
      while (k < length &&
             ((bytes[k] >= '0' && bytes[k] <= '9') || bytes[k] == ';' || bytes[k] == ':'))
        ++k;
      if (k >= length || bytes[k] != 'm') break;
      end = k + 1;
      continue;
    }
    if (b != '\n' && b != '\r' && b != '\t' && b != 0x07 && b != 0x08) break;
    if (b == '\n') ++newlines;
    ++end;
  }
  if (newlines <= static_cast<size_t>(rows_)) return 0;
  // Cut after the line feed that leaves `rows_` line feeds in the rest of the run.
  size_t to_skip = newlines - static_cast<size_t>(rows_);
  size_t cut = 0;
  while (to_skip > 0) {
    cut = static_cast<size_t>(static_cast<const char*>(std::memchr(bytes + cut, '\n', end - cut)) -
                              bytes) +
          1;
    --to_skip;
  }
  // A full reset makes every change before it void: only the changes from the last one count.
  // Every ESC before the cut starts a complete SGR sequence.
  size_t from = 0;
  for (size_t i = cut; i > 0;) {
    const void* esc = ::memrchr(bytes, 0x1B, i);
    if (esc == nullptr) break;
    i = static_cast<size_t>(static_cast<const char*>(esc) - bytes);
    if (bytes[i + 2] == 'm' || (bytes[i + 2] == '0' && bytes[i + 3] == 'm')) {
      from = i;
      break;
    }
  }
  kept_pen_changes_.clear();
  for (size_t i = from; i < cut; ++i) {
    const void* esc = std::memchr(bytes + i, 0x1B, cut - i);
    if (esc == nullptr) break;
    i = static_cast<size_t>(static_cast<const char*>(esc) - bytes);
    size_t k = i + 2;
    while (bytes[k] != 'm') ++k;
    kept_pen_changes_.append(bytes + i, k + 1 - i);
    i = k;
  }
  if (!kept_pen_changes_.empty())
    vterm_input_write(vt_, kept_pen_changes_.data(), kept_pen_changes_.size());
  return cut;
}

void Tracker::Resize(int rows, int columns) {
  if (rows < 1 || columns < 1) return;
  columns = std::max(columns, kMinColumns);
  if (rows == rows_ && columns == columns_) return;
  if (rows < rows_) ClearRowsLostBelowCursor(rows_ - rows);
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
  pending_wrap_ = false;
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  if (pos.row < 0 || pos.col < 0) vterm_input_write(vt_, "\x1b[H", 3);  // never above the screen
  // Terminals drop the scrolling margins on a size change, and so must libvterm (margins
  // beyond its new size make it write outside its buffers); that moves its cursor home (also
  // in origin mode, now counted from the top row), so it is put back.
  vterm_state_get_cursorpos(state_, &pos);
  char bytes[32];
  int n = std::snprintf(bytes, sizeof bytes, "\x1b[r\x1b[%d;%dH", pos.row + 1, pos.col + 1);
  vterm_input_write(vt_, bytes, static_cast<size_t>(n));
  modes_.Resized();
}

// A window that gets fewer rows loses the rows below the cursor first and only then rows at
// the top, in xterm, VTE and tmux alike. libvterm instead scrolls rows off the top whenever
// any text lies below the new bottom, and moves its cursor up by as much, above the screen
// when the cursor was near the top; the next erase there writes outside its buffers. Blanking
// the rows below the cursor that are to go first leaves libvterm nothing to scroll but what
// the terminals scroll too.
void Tracker::ClearRowsLostBelowCursor(int lost) {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  int below = rows_ - 1 - pos.row;
  int clear = lost < below ? lost : below;
  if (clear <= 0 || pos.row < 0) return;
  // In origin mode rows count from the top margin; it is left for this and then taken up again.
  bool origin = modes_.origin();
  int row = pos.row + 1;
  if (origin) {
    row -= modes_.margins_set() ? modes_.margin_top() : 0;
    if (row < 1) row = 1;
  }
  char bytes[64];
  int n = std::snprintf(bytes, sizeof bytes, "%s\x1b[%d;1H\x1b[J%s\x1b[%d;%dH",
                        origin ? "\x1b[?6l" : "", rows_ - clear + 1, origin ? "\x1b[?6h" : "", row,
                        pos.col + 1);
  vterm_input_write(vt_, bytes, static_cast<size_t>(n));
}

TermCell Tracker::Cell(int row, int column) const {
  TermCell out;
  VTermScreenCell cell;
  if (row < 0 || column < 0 || row >= rows_ || column >= columns_) return out;
  if (!vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell)) return out;
  // libvterm shows the reverse screen in every cell's attributes; the terminal does that
  // itself, so a cell keeps only its own.
  if (vterm_reverse_) cell.attrs.reverse = !cell.attrs.reverse;
  if (cell.chars[0] == static_cast<uint32_t>(-1)) {
    out.width = 0;  // the right half of a wide character
  } else if ((cell.attrs.font & TerminalModes::kFontLineDrawing) && cell.chars[1] == 0 &&
             LineDrawingByte(cell.chars[0]) != 0) {
    char byte = LineDrawingByte(cell.chars[0]);
    out.SetGlyph(&byte, 1);
    out.line_drawing = true;
  } else if (cell.chars[0] != 0) {
    char buffer[TermCell::kGlyphBytes];
    int n = 0;
    for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cell.chars[k] != 0; ++k) {
      char utf8[4];
      size_t len = EncodeUtf8(cell.chars[k], utf8);
      if (n + static_cast<int>(len) > TermCell::kGlyphBytes) break;
      for (size_t b = 0; b < len; ++b) buffer[n++] = utf8[b];
    }
    out.SetGlyph(buffer, n);
    out.width = cell.width == 2 ? 2 : 1;
    out.written_space = cell.chars[0] == ' ' && cell.chars[1] == 0;
  }
  TermStyle& s = out.style;
  s.fg = FromVterm(cell.fg, true);
  s.bg = FromVterm(cell.bg, false);
  if (cell.attrs.bold) s.flags |= TermStyle::kBold;
  if (cell.attrs.underline) {
    s.flags |= TermStyle::kUnderline;
    s.underline_shape = UnderlineShape(cell.attrs.underline);
  }
  if (cell.attrs.italic) s.flags |= TermStyle::kItalic;
  if (cell.attrs.blink) s.flags |= TermStyle::kBlink;
  if (cell.attrs.reverse) s.flags |= TermStyle::kReverse;
  if (cell.attrs.strike) s.flags |= TermStyle::kStrike;
  if (cell.attrs.font & TerminalModes::kFontDim) s.flags |= TermStyle::kDim;
  if (cell.attrs.font & TerminalModes::kFontConceal) s.flags |= TermStyle::kInvisible;
  return out;
}

void Tracker::Snapshot(std::vector<TermCell>& cells) const {
  cells.resize(static_cast<size_t>(rows_) * columns_);
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < columns_; ++c) cells[static_cast<size_t>(r) * columns_ + c] = Cell(r, c);
  }
}

void Tracker::Capture(TrackedScreen& screen) const {
  Snapshot(screen.cells);
  screen.rows = rows_;
  screen.columns = columns_;
  Cursor(&screen.cursor_row, &screen.cursor_column);
  screen.cursor_visible = cursor_visible_;
  screen.pending_wrap = pending_wrap_;
  screen.pen = Pen();
  screen.modes = modes_;
}

void Tracker::Cursor(int* row, int* column) const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  *row = pos.row;
  *column = pos.col;
}

TermStyle Tracker::Pen() const {
  TermStyle s;
  VTermValue v;
  auto flag = [&](VTermAttr attr, uint8_t bit) {
    if (vterm_state_get_penattr(state_, attr, &v) && v.boolean) s.flags |= bit;
  };
  flag(VTERM_ATTR_BOLD, TermStyle::kBold);
  flag(VTERM_ATTR_ITALIC, TermStyle::kItalic);
  flag(VTERM_ATTR_BLINK, TermStyle::kBlink);
  flag(VTERM_ATTR_REVERSE, TermStyle::kReverse);
  flag(VTERM_ATTR_STRIKE, TermStyle::kStrike);
  if (vterm_state_get_penattr(state_, VTERM_ATTR_UNDERLINE, &v) && v.number) {
    s.flags |= TermStyle::kUnderline;
    s.underline_shape = UnderlineShape(v.number);
  }
  if (vterm_state_get_penattr(state_, VTERM_ATTR_FONT, &v)) {
    if (v.number & TerminalModes::kFontDim) s.flags |= TermStyle::kDim;
    if (v.number & TerminalModes::kFontConceal) s.flags |= TermStyle::kInvisible;
  }
  if (vterm_state_get_penattr(state_, VTERM_ATTR_FOREGROUND, &v)) s.fg = FromVterm(v.color, true);
  if (vterm_state_get_penattr(state_, VTERM_ATTR_BACKGROUND, &v)) s.bg = FromVterm(v.color, false);
  return s;
}

std::string Tracker::TakeAnswers() {
  std::string out;
  out.swap(answers_);
  return out;
}

}  // namespace vorlent
