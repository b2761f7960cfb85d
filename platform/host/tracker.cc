// libvterm's screen layer keeps the cells; its state layer the cursor and pen. A cell's
// characters (a base and its combining marks) become one UTF-8 glyph.
#include "platform/host/tracker.h"

#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/terminal/cp437.h"

namespace vorlent {
namespace {

// Below this a chunk is written as it is: short output is what interactive programs write.
constexpr size_t kSkipWorthwhile = 1024;

// Where the text starting at `from` ends: the first control character (below 20h, or 7Fh), or
// `length`. Eight bytes are looked at a time, since lines of text are most of what is skipped.
size_t TextRunEnd(const char* bytes, size_t from, size_t length) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighs = 0x8080808080808080;
  while (from + 8 <= length) {
    uint64_t word;
    std::memcpy(&word, bytes + from, 8);
    // A byte below 20h, or one equal to 7Fh, leaves its high bit in these.
    uint64_t below_space = (word - 0x20 * kOnes) & ~word & kHighs;
    uint64_t as_del = word ^ (0x7F * kOnes);
    as_del = (as_del - kOnes) & ~as_del & kHighs;
    if ((below_space | as_del) != 0) break;
    from += 8;
  }
  while (from < length) {
    auto b = static_cast<unsigned char>(bytes[from]);
    if (b < 0x20 || b == 0x7F) break;
    ++from;
  }
  return from;
}

TermColour FromVterm(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return {};
  if (VTERM_COLOR_IS_INDEXED(&c)) return TermColour::Indexed(c.indexed.idx);
  return TermColour::Rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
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
    return 1;
  }
};

namespace {
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, TrackerCallbacks::TermProp, nullptr, nullptr, nullptr, nullptr,
};
}  // namespace

// libvterm fails on a screen one column wide (a wide character finds no room there): the
// tracker keeps at least two. A terminal that narrow shows nothing of a pop-up anyway.
constexpr int kMinColumns = 2;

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
  // libvterm's REP (CSI b) repeats the last glyph printed, and loops for ever when there is
  // none yet: a program's first `ESC [ b` would hang the host. One glyph is printed and erased
  // at once, so there always is one.
  static constexpr char kFirstGlyph[] = "x\r\x1b[K";
  vterm_input_write(vt_, kFirstGlyph, sizeof kFirstGlyph - 1);
}

Tracker::~Tracker() {
  vterm_free(vt_);
}

size_t Tracker::Write(const char* bytes, size_t length, bool whole_screen_scrolls) {
  size_t skipped = 0;
  if (whole_screen_scrolls && length >= kSkipWorthwhile) skipped = SkipScrolledText(bytes, length);
  if (skipped < length) vterm_input_write(vt_, bytes + skipped, length - skipped);
  return skipped;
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
  columns = std::max(columns, kMinColumns);
  if (rows < 1 || (rows == rows_ && columns == columns_)) return;
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
}

TermCell Tracker::Cell(int row, int column) const {
  TermCell out;
  VTermScreenCell cell;
  if (!vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell)) return out;
  if (cell.chars[0] == static_cast<uint32_t>(-1)) {
    out.width = 0;  // the right half of a wide character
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
  }
  TermStyle& s = out.style;
  s.fg = FromVterm(cell.fg, true);
  s.bg = FromVterm(cell.bg, false);
  if (cell.attrs.bold) s.flags |= TermStyle::kBold;
  if (cell.attrs.underline) s.flags |= TermStyle::kUnderline;
  if (cell.attrs.italic) s.flags |= TermStyle::kItalic;
  if (cell.attrs.blink) s.flags |= TermStyle::kBlink;
  if (cell.attrs.reverse) s.flags |= TermStyle::kReverse;
  if (cell.attrs.strike) s.flags |= TermStyle::kStrike;
  return out;
}

void Tracker::Snapshot(std::vector<TermCell>& cells) const {
  cells.resize(static_cast<size_t>(rows_) * columns_);
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < columns_; ++c) cells[static_cast<size_t>(r) * columns_ + c] = Cell(r, c);
  }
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
