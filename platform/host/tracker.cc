// libvterm's screen layer keeps the cells; its state layer the cursor and pen. A cell's
// characters (a base and its combining marks) become one UTF-8 glyph.
#include "platform/host/tracker.h"

#include <vterm.h>

#include "platform/terminal/cp437.h"

namespace vorlent {
namespace {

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

Tracker::Tracker(int rows, int columns) : rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, TrackerCallbacks::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  state_ = vterm_obtain_state(vt_);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

Tracker::~Tracker() {
  vterm_free(vt_);
}

void Tracker::Write(const char* bytes, size_t length) {
  if (length > 0) vterm_input_write(vt_, bytes, length);
}

void Tracker::Resize(int rows, int columns) {
  if (rows < 1 || columns < 1 || (rows == rows_ && columns == columns_)) return;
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
