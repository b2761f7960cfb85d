// The terminal PC's keyboard, output, pauses and frames.
#include "platform/terminal/terminal_pc.h"

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/terminal/cp437.h"
#include "platform/terminal/cp437_ascii.h"
#include "platform/terminal/pc_colours.h"
#include "platform/terminal/write_all.h"

namespace vorlent {
namespace {

constexpr uint8_t kNormalAttribute = 0x07;
// How long one key-status call waits for a key before it answers "none": long enough that a
// program polling for keys sleeps, short enough that it never seems slow.
constexpr int kKeyPollMilliseconds = 20;
// DECSCUSR's blinking block and blinking underline.
constexpr int kBlockCursor = 1;
constexpr int kUnderlineCursor = 3;

// The glyph of each code on this terminal: its Unicode character in UTF-8; on a terminal that
// is not UTF-8, frames and blocks from its line-drawing set where it has them (double lines
// become single ones) and everything else the nearest ASCII character, so that no byte a
// single-byte terminal would misread is written.
void BuildGlyphs(const TerminalCaps& caps, std::array<TermCell, 256>& cells) {
  for (int code = 0; code < 256; ++code) {
    auto c = static_cast<uint8_t>(code);
    TermCell& cell = cells[static_cast<size_t>(code)];
    if (caps.utf8()) {
      char utf8[4];
      size_t n = EncodeUtf8(Cp437ToUnicode(c), utf8);
      cell.SetGlyph(utf8, static_cast<int>(n));
      continue;
    }
    char vt100 = Cp437LineDrawing(c);
    char shown = vt100 != 0 ? caps.LineDrawingChar(vt100) : 0;
    if (shown > 0x20 && shown < 0x7F) {
      cell.SetGlyph(&shown, 1);
      cell.line_drawing = true;
    } else {
      char ascii = Cp437NearestAscii(c);
      cell.SetGlyph(&ascii, 1);
    }
  }
}

}  // namespace

TerminalPc::TerminalPc(const TerminalCaps& caps, int terminal_fd)
    : PcMachine(caps.loaded() && caps.monochrome() ? Adapter::kMonochrome : Adapter::kVga),
      caps_(caps),
      terminal_fd_(terminal_fd),
      renderer_(caps) {
  BuildGlyphs(caps, glyphs_);
  draw_buffer_.reserve(64 * 1024);
}

int TerminalPc::TextRowsFor(int terminal_rows) {
  if (terminal_rows >= 50) return 50;
  if (terminal_rows >= 43) return 43;
  return 25;
}

// --- The host's side -------------------------------------------------------------------------

void TerminalPc::PrepareScreen(int terminal_rows, int terminal_columns) {
  if (renderer_.rows() != terminal_rows || renderer_.columns() != terminal_columns) {
    renderer_.Resize(terminal_rows, terminal_columns);
  }
  if (adapter() == Adapter::kMonochrome) {
    SetVideoMode(7);
    frame_rows_ = 25;
  } else {
    frame_rows_ = TextRowsFor(terminal_rows);
    SetVideoMode(3, frame_rows_);
  }
  has_originals_ = false;
}

void TerminalPc::BeginPopup(const TermCell* screen, int rows, int columns, int stride,
                            int cursor_row, int cursor_column, bool cursor_visible) {
  PrepareScreen(rows, columns);
  uint16_t segment = video_segment();
  for (int r = 0; r < frame_rows_; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      size_t i = static_cast<size_t>(r) * kColumns + c;
      TermCell cell;
      if (r < rows && c < columns) cell = screen[static_cast<size_t>(r) * stride + c];
      originals_[i] = cell;
      // The code page 437 copy: the character when the PC has it, else a block, so that a
      // window's shadow over it still shows something of its shape.
      char32_t cp = 0;
      const auto* bytes = reinterpret_cast<const unsigned char*>(cell.glyph);
      if (cell.length == 1) {
        cp = bytes[0];
      } else if (cell.length >= 2) {
        char32_t decoded = 0;
        int extra = bytes[0] >= 0xF0 ? 3 : bytes[0] >= 0xE0 ? 2 : 1;
        decoded = bytes[0] & (0x3F >> extra);
        for (int k = 1; k <= extra && k < cell.length; ++k)
          decoded = (decoded << 6) | (bytes[k] & 0x3F);
        cp = decoded;
      }
      int code = cell.width == 0 ? ' ' : UnicodeToCp437(cp);
      if (code < 0) code = 0xFE;
      int fg = NearestPcColour(cell.style.fg, 7);
      int bg = NearestPcColour(cell.style.bg, 0);
      if (cell.style.flags & TermStyle::kReverse) std::swap(fg, bg);
      auto value = static_cast<uint16_t>(((bg << 4 | fg) << 8) | code);
      loaded_[i] = value;
      WriteWord(segment, static_cast<uint16_t>(i * 2), value);
    }
  }
  has_originals_ = true;
  int row = cursor_row < frame_rows_ ? cursor_row : frame_rows_ - 1;
  int column = cursor_column < kColumns ? cursor_column : kColumns - 1;
  SetCursor(0, row, column);
  SetCursorShape(cursor_visible ? (adapter() == Adapter::kMonochrome ? 0x0B0C : 0x0607) : 0x2000);
  renderer_.Assume(screen, rows, columns, stride);
  renderer_.AssumeCursor(cursor_visible, -1, -1);  // where exactly, the first move says
  renderer_.ForgetCursorStyle();
  {
    std::lock_guard<std::mutex> lock(key_mutex_);
    key_count_ = 0;
  }
  if (caps_.linux_console()) {
    kbd_repeat current{-1, -1};
    saved_repeat_valid_ = ::ioctl(terminal_fd_, KDKBDREP, &current) == 0;
    saved_repeat_delay_ = current.delay;
    saved_repeat_period_ = current.period;
  }
  popup_active_ = true;
}

int TerminalPc::UnreadKeyBytes() {
  std::lock_guard<std::mutex> lock(key_mutex_);
  return key_count_;
}

void TerminalPc::EndPopup() {
  popup_active_ = false;
  has_originals_ = false;
  {
    std::lock_guard<std::mutex> lock(key_mutex_);
    key_count_ = 0;
  }
  if (saved_repeat_valid_) {
    // The user's own repeat rate comes back rather than a fixed one.
    kbd_repeat rep{saved_repeat_delay_, saved_repeat_period_};
    ::ioctl(terminal_fd_, KDKBDREP, &rep);
    saved_repeat_valid_ = false;
  }
}

void TerminalPc::PushKey(int16_t key_code) {
  {
    std::lock_guard<std::mutex> lock(key_mutex_);
    auto push = [this](uint8_t b) {
      if (key_count_ >= static_cast<int>(keys_.size())) return;
      keys_[(key_head_ + key_count_) % keys_.size()] = b;
      ++key_count_;
    };
    if (key_code >= 256) {
      if (key_count_ + 2 > static_cast<int>(keys_.size())) return;
      push(0);
      push(static_cast<uint8_t>(key_code - 256));
    } else if (key_code > 0) {
      push(static_cast<uint8_t>(key_code));
    }
  }
  key_arrived_.notify_all();
}

void TerminalPc::TerminalResized(int rows, int columns) {
  pending_columns_.store(columns);
  pending_rows_.store(rows);
}

void TerminalPc::ApplyPendingResize() {
  int rows = pending_rows_.exchange(-1);
  if (rows < 0) return;
  int columns = pending_columns_.load();
  renderer_.Resize(rows, columns);
  // After a resize the terminal may have moved or wrapped what it showed.
  renderer_.Invalidate();
}

// --- Frames ----------------------------------------------------------------------------------

void TerminalPc::BuildFrame(bool blank_as_default) {
  bool mono = video_mode() == 7;
  int page = active_page();
  int columns = this->columns();
  if (columns > kColumns) columns = kColumns;
  for (int r = 0; r < frame_rows_; ++r) {
    TermCell* line = &frame_[static_cast<size_t>(r) * kColumns];
    for (int c = 0; c < kColumns; ++c) {
      size_t i = static_cast<size_t>(r) * kColumns + c;
      ScreenCell v = c < columns ? VideoCell(page, r, c) : static_cast<ScreenCell>(0x0720);
      auto code = static_cast<uint8_t>(v & 0xFF);
      auto attribute = static_cast<uint8_t>(v >> 8);
      TermCell& cell = line[c];
      if (has_originals_ && page == 0 && code == (loaded_[i] & 0xFF)) {
        cell = originals_[i];
        if (attribute != (loaded_[i] >> 8)) {
          cell.style = PcAttributeStyle(attribute, mono, bright_backgrounds(), caps_.colours());
        }
      } else if (blank_as_default && (code == ' ' || code == 0) && attribute == kNormalAttribute) {
        cell = TermCell();
      } else {
        cell = glyphs_[code];
        cell.style = PcAttributeStyle(attribute, mono, bright_backgrounds(), caps_.colours());
      }
    }
    // A wide original keeps its glyph only while both of its columns are untouched.
    for (int c = 0; c < kColumns; ++c) {
      bool broken = (line[c].width == 2 && (c + 1 >= kColumns || line[c + 1].width != 0)) ||
                    (line[c].width == 0 && (c == 0 || line[c - 1].width != 2));
      if (broken) {
        TermStyle style = line[c].style;
        line[c] = TermCell();
        line[c].style = style;
      }
    }
  }
}

void TerminalPc::Draw(std::string& out, bool blank_as_default) {
  ApplyPendingResize();
  BuildFrame(blank_as_default);
  renderer_.Paint(frame_.data(), frame_rows_, kColumns, kColumns, out);
  uint16_t shape = cursor_shape();
  int start = (shape >> 8) & 0x3F;
  int end = shape & 0x1F;
  bool visible = (start & 0x20) == 0 && start <= end;
  // The shape's look on the terminal: one that starts in the lower half of the character cell
  // (0607h, the line editor's overwrite cursor) is an underline, a taller one (0106h, insert)
  // a block; blinking, as a PC's cursor does. Only while an activation runs: the terminal's
  // own style stays everywhere else, and the host puts it back afterwards.
  if (visible && popup_active_) {
    int cell_lines = video_mode() == 7 ? 14 : 8;
    renderer_.SetCursorStyle(start * 2 >= cell_lines ? kUnderlineCursor : kBlockCursor, out);
  }
  uint16_t position = cursor_position(active_page());
  renderer_.PlaceCursor(visible, position >> 8, position & 0xFF, out);
}

void TerminalPc::Flush() {
  draw_buffer_.clear();
  Draw(draw_buffer_);
  WriteTerminal(draw_buffer_);
}

int TerminalPc::LastUsedRow() const {
  for (int r = frame_rows_ - 1; r >= 0; --r) {
    for (int c = 0; c < kColumns; ++c) {
      ScreenCell v = VideoCell(active_page(), r, c);
      uint8_t code = v & 0xFF;
      if (!((code == ' ' || code == 0) && (v >> 8) == kNormalAttribute)) return r;
    }
  }
  return -1;
}

void TerminalPc::WriteTerminal(const std::string& bytes) {
  if (!bytes.empty()) WriteAllTo(terminal_fd_, bytes.data(), bytes.size());
}

// --- Keyboard, output, time ------------------------------------------------------------------

bool TerminalPc::KeyReady() {
  {
    std::lock_guard<std::mutex> lock(key_mutex_);
    if (key_count_ > 0) return true;
  }
  if (!popup_active_) return false;  // no keyboard outside an activation
  // Whoever asks for keys is about to wait for the user: the screen must be up to date.
  Flush();
  std::unique_lock<std::mutex> lock(key_mutex_);
  key_arrived_.wait_for(lock, std::chrono::milliseconds(kKeyPollMilliseconds),
                        [this] { return key_count_ > 0; });
  return key_count_ > 0;
}

uint8_t TerminalPc::TakeKeyByte() {
  std::unique_lock<std::mutex> lock(key_mutex_);
  if (key_count_ == 0) return 27;  // read without a key: Esc, so that a waiting window closes
  uint8_t b = keys_[key_head_];
  key_head_ = (key_head_ + 1) % static_cast<int>(keys_.size());
  --key_count_;
  return b;
}

void TerminalPc::StandardOutputByte(uint8_t c) {
  if (capturing_) {
    captured_ += static_cast<char>(c);
    return;
  }
  if (popup_active_) {
    // Over another program's screen only the bell makes sense.
    if (c == 7) WriteAllTo(terminal_fd_, "\a", 1);
    return;
  }
  stdout_buffer_ += static_cast<char>(c);
  if (c == '\n' || stdout_buffer_.size() >= 4096) FlushStandardOutput();
}

void TerminalPc::FlushStandardOutput() {
  if (stdout_buffer_.empty()) return;
  WriteAllTo(STDOUT_FILENO, stdout_buffer_.data(), stdout_buffer_.size());
  stdout_buffer_.clear();
}

std::string TerminalPc::TakeCapturedOutput() {
  std::string out;
  out.swap(captured_);
  return out;
}

void TerminalPc::Terminate(int status) {
  FlushStandardOutput();
  exit_status_ = status;
}

void TerminalPc::WaitMilliseconds(int milliseconds) {
  // Each step of an animation is drawn before the pause that shows it.
  if (popup_active_) Flush();
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void TerminalPc::TypematicChanged() {
  if (!caps_.linux_console() || !popup_active_) return;
  // PC/AT codes: delay (code + 1) x 250 ms; period (8 + low 3 bits) x 2^(bits 3-4) x 4.17 ms.
  int rate = typematic_rate();
  kbd_repeat rep{};
  rep.delay = (typematic_delay() + 1) * 250;
  rep.period = (8 + (rate & 7)) * (1 << ((rate >> 3) & 3)) * 417 / 100;
  ::ioctl(terminal_fd_, KDKBDREP, &rep);
}

}  // namespace vorlent
