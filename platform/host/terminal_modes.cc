// ECMA-48's sequence grammar, as the output scanner reads it, with the few sequences that
// change the modes below interpreted: SM/RM (CSI h, l, also with '?'), DECSTBM (CSI r),
// designations of G0..G3 (ESC ( ) * + F), the shifts (SI, SO, ESC n, ESC o), save and restore
// of the cursor (ESC 7, ESC 8, modes 1048 and 1049), DECSTR (CSI ! p) and RIS (ESC c).
// It is longer than the host's other files because the grammar and the modes it follows are
// one state machine: split, each half would need the other's state.
#include "platform/host/terminal_modes.h"

#include <cstring>

#include "platform/host/text_runs.h"

namespace vorlent {

const char TerminalModes::kCursorRestored[] = "";

namespace {

constexpr uint8_t kEsc = 0x1B;

bool IsContinuation(uint8_t b) {
  return (b & 0xC0) == 0x80;
}

// The common terminals take only ASCII and the line-drawing set; any other designation they
// ignore, where libvterm would switch to a national set. The emulator is set back to the set
// in use, one string per G and set.
const char* const kDesignations[4][2] = {
    {"\x1b(B", "\x1b(0"}, {"\x1b)B", "\x1b)0"}, {"\x1b*B", "\x1b*0"}, {"\x1b+B", "\x1b+0"}};

void Add(TerminalModes::Corrections* corrections, size_t end, const char* bytes, size_t drop = 0) {
  if (corrections == nullptr || corrections->count >= TerminalModes::kMaxCorrections) return;
  corrections->list[static_cast<size_t>(corrections->count++)] = {end, bytes, drop};
}

// C1 controls written in UTF-8 (C2 80 to C2 9F): tmux shows nothing for them, libvterm moves
// its cursor one column to the left for each (it takes their width as -1), off the screen at
// its left edge, also when a C0 control or a whole sequence comes between the two bytes. So
// libvterm gets a C2 only right before the byte that makes it a printing character (A0 to BF); the
// rest are left out, with the C1 control's second byte. A C2 that ends the chunk is the caller's to
// hold back. Returns where the text must stop for now, before a C2 there is no room to correct.
size_t DropC1Leads(const char* bytes, size_t from, size_t end, size_t length,
                   TerminalModes::Corrections* corrections) {
  if (corrections == nullptr) return end;
  while (from < end) {
    const void* found = std::memchr(bytes + from, 0xC2, end - from);
    if (found == nullptr) break;
    size_t k = static_cast<size_t>(static_cast<const char*>(found) - bytes);
    if (k + 1 < length) {
      auto next = static_cast<uint8_t>(bytes[k + 1]);
      if (next < 0xA0 || next > 0xBF) {
        if (corrections->count >= TerminalModes::kMaxCorrections) return k;
        // The whole C1 control, or the C2 alone.
        size_t drop = next >= 0x80 && next <= 0x9F ? 2 : 1;
        Add(corrections, k + drop, "", drop);
        from = k + drop;
        continue;
      }
    }
    from = k + 1;
  }
  return end;
}

void AppendNumber(std::string& out, int n) {
  char digits[12];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && k < 12);
  while (k > 0) out += digits[--k];
}

}  // namespace

size_t TerminalModes::Feed(const char* bytes, size_t length, Corrections* corrections) {
  last_text_start_ = -1;
  ends_with_c2_ = false;
  // The parameters of a control sequence past libvterm's limit are kept from it, from here to
  // where they end (or the chunk does).
  size_t drop_from = 0;
  auto end_drop = [&](size_t at) {
    if (dropping_ && at > drop_from) Add(corrections, at, "", at - drop_from);
    drop_from = at;
  };
  for (size_t i = 0; i < length; ++i) {
    // Room for the corrections of one more sequence; the caller comes back for the rest.
    if (corrections != nullptr && corrections->count > kMaxCorrections - 3) {
      end_drop(i);
      return i;
    }
    auto b = static_cast<uint8_t>(bytes[i]);
    if (b == 0xC2 && state_ != kGround && !dropping_) {
      // libvterm decodes UTF-8 across sequences too: the same C2 rule as in text (unless the
      // C2 is among bytes kept from libvterm anyway).
      size_t end = DropC1Leads(bytes, i, i + 1, length, corrections);
      if (end == i) {
        end_drop(i);
        return i;
      }
      continue;
    }
    if (state_ == kGround && b >= 0x20) {
      size_t end = DropC1Leads(bytes, i, PrintingRunEnd(bytes, i, length), length, corrections);
      if (end == i) return i;
      size_t start = end - 1;
      while (start > i && IsContinuation(static_cast<uint8_t>(bytes[start]))) --start;
      last_text_start_ = static_cast<long>(start);
      last_was_text_ = true;
      i = end - 1;
      continue;
    }
    if (b == 0x18 || b == 0x1A) {  // CAN, SUB
      end_drop(i);
      dropping_ = false;
      state_ = kGround;
      continue;
    }
    if (b < 0x20 && b != kEsc && state_ != kString && state_ != kStringEscape) {
      // A control acts wherever it comes, inside a control sequence too (libvterm gets it).
      end_drop(i);
      drop_from = i + 1;
      if (b == 0x0E || b == 0x0F) {
        int before = font();
        shift_ = b == 0x0E ? 1 : 0;
        CorrectFont(before, false, i + 1, corrections);
      } else if (b != 0x07 && b != 0x00) {
        last_was_text_ = false;
      }
      continue;
    }
    switch (state_) {
      case kGround:
        if (b == kEsc) state_ = kEscape;
        break;
      case kEscape:
        if (b == '[') {
          state_ = kCsi;
          leader_ = 0;
          intermediate_ = 0;
          param_count_ = 0;
          separators_ = 0;
          subparams_ = 0;
          params_.fill(0);
        } else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
          state_ = kString;
          string_ends_with_bel_ = b == ']';
          if (b == 'X' || b == '^' || b == '_') {
            // SOS, PM and APC strings show nothing in the terminals; libvterm would print
            // them, so it never sees them.
            dropping_ = true;
            drop_from = i > 0 ? i - 1 : 0;
            // An ESC that ended the last chunk has reached libvterm: a backslash makes it a
            // string terminator, which does nothing.
            if (i == 0) Add(corrections, 0, "\\");
          }
        } else if (b >= 0x20 && b <= 0x2F) {
          intermediate_ = b;
          state_ = kEscapeIntermediate;
        } else if (b >= 0x30 && b <= 0x7E) {
          state_ = kGround;
          Escape(b, i + 1, corrections);
        }
        break;
      case kEscapeIntermediate:
        if (b == '[' || b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
          // libvterm starts a control sequence or string here all the same.
          state_ = kEscape;
          --i;
        } else if (b >= 0x30 && b <= 0x7E) {
          state_ = kGround;
          EscapeWithIntermediate(b, i + 1, corrections);
        } else if (b == kEsc) {
          state_ = kEscape;
        }
        break;
      case kCsi:
        if (b >= '0' && b <= '9') {
          if (param_count_ == 0) param_count_ = 1;
          uint32_t& p = params_[static_cast<size_t>(param_count_ - 1)];
          if (p < 100000) p = p * 10 + (b - '0');
        } else if (b == ';' || b == ':') {
          if (++separators_ > kVtermMaxSeparators && !dropping_) {
            dropping_ = true;
            drop_from = i;
          }
          if (param_count_ == 0) param_count_ = 1;
          if (param_count_ < static_cast<int>(params_.size())) {
            if (b == ':') subparams_ |= static_cast<uint16_t>(1u << param_count_);
            ++param_count_;
          }
        } else if (b >= 0x3C && b <= 0x3F) {
          leader_ = b;
        } else if (b >= 0x20 && b <= 0x2F) {
          intermediate_ = b;
        } else if (b >= 0x40 && b <= 0x7E) {
          end_drop(i);
          dropping_ = false;
          state_ = kGround;
          Csi(b, i + 1, corrections);
        } else if (b == kEsc) {
          end_drop(i);
          dropping_ = false;
          state_ = kEscape;
        }
        break;
      case kString:
        if (b == kEsc) {
          state_ = kStringEscape;
        } else if (b == 0x07 && string_ends_with_bel_) {
          state_ = kGround;
        }
        break;
      case kStringEscape:
        // ESC and anything but a backslash ends the string and starts a sequence, in libvterm
        // as in xterm: the byte is read again as the one after that ESC.
        if (b == '\\') {
          end_drop(i + 1);
          dropping_ = false;
          state_ = kGround;
        } else {
          // The ESC that ended the last chunk was kept from libvterm with the string.
          if (i == 0 && dropping_) Add(corrections, 0, "\x1b");
          end_drop(i > 0 ? i - 1 : 0);
          dropping_ = false;
          state_ = kEscape;
          --i;
        }
        break;
    }
  }
  end_drop(length);
  ends_with_c2_ = length > 0 && static_cast<uint8_t>(bytes[length - 1]) == 0xC2 && !dropping_;
  return length;
}

int TerminalModes::font() const {
  return (charsets_[static_cast<size_t>(shift_)] == '0' ? kFontLineDrawing : 0) |
         (dim_ ? kFontDim : 0) | (conceal_ ? kFontConceal : 0);
}

void TerminalModes::CorrectFont(int before, bool reset, size_t end,
                                Corrections* corrections) const {
  static const char* const kFonts[] = {"\x1b[10m", "\x1b[11m", "\x1b[12m", "\x1b[13m",
                                       "\x1b[14m", "\x1b[15m", "\x1b[16m", "\x1b[17m"};
  int now = font();
  if (now != before || (reset && now != 0)) Add(corrections, end, kFonts[now]);
}

void TerminalModes::Save() {
  saved_ = {charsets_, shift_, origin_, dim_, conceal_};
}

void TerminalModes::Restore() {
  charsets_ = saved_.charsets;
  shift_ = saved_.shift;
  origin_ = saved_.origin;
  dim_ = saved_.dim;
  conceal_ = saved_.conceal;
}

// SGR: only dim and conceal are followed here; libvterm takes the rest. Colour parameters
// (38, 48, 58 with 5;n or 2;r;g;b, or their colon forms) are stepped over.
void TerminalModes::Sgr() {
  int count = param_count_ == 0 ? 1 : param_count_;
  for (int k = 0; k < count; ++k) {
    if (subparams_ & (1u << k)) continue;
    uint32_t p = params_[static_cast<size_t>(k)];
    if (p == 0) {
      dim_ = conceal_ = false;
    } else if (p == 2) {
      dim_ = true;
    } else if (p == 22) {
      dim_ = false;
    } else if (p == 8) {
      conceal_ = true;
    } else if (p == 28) {
      conceal_ = false;
    } else if ((p == 38 || p == 48 || p == 58) && k + 1 < count &&
               !(subparams_ & (1u << (k + 1)))) {
      uint32_t kind = params_[static_cast<size_t>(k + 1)];
      k += kind == 5 ? 2 : kind == 2 ? 4 : 1;
    }
  }
}

void TerminalModes::Escape(uint8_t final_byte, size_t end, Corrections* corrections) {
  int before = font();
  switch (final_byte) {
    case '7':  // DECSC: the cursor with its pen, character sets and origin mode
      Save();
      return;
    case '8':
      Restore();
      CorrectFont(before, true, end, corrections);
      Add(corrections, end, kCursorRestored);
      break;
    case 'n':
    case 'o':
      shift_ = final_byte == 'n' ? 2 : 3;
      CorrectFont(before, false, end, corrections);
      return;
    case 'c':  // RIS: everything back to how the terminal started
      *this = TerminalModes();
      break;
    case '=':
    case '>':
      return;
    default:
      break;
  }
  last_was_text_ = false;
}

void TerminalModes::EscapeWithIntermediate(uint8_t final_byte, size_t end,
                                           Corrections* corrections) {
  if (intermediate_ >= '(' && intermediate_ <= '+') {
    auto g = static_cast<size_t>(intermediate_ - '(');
    if (final_byte == 'B' || final_byte == '0') {
      int before = font();
      charsets_[g] = static_cast<char>(final_byte);
      CorrectFont(before, false, end, corrections);
    } else {
      Add(corrections, end, kDesignations[g][charsets_[g] == '0' ? 1 : 0]);
    }
    return;
  }
  if (intermediate_ == '#') {
    // Double-width and double-height lines: tmux and VTE show such a line as it was; libvterm
    // would halve it. The emulator is told the line is single width again.
    if (final_byte == '3' || final_byte == '4' || final_byte == '6')
      Add(corrections, end, "\x1b#5");
    if (final_byte != '8') return;  // DECALN fills the screen and homes the cursor
  }
  last_was_text_ = false;
}

void TerminalModes::Csi(uint8_t final_byte, size_t end, Corrections* corrections) {
  int count = param_count_ == 0 ? 1 : param_count_;
  int before = font();
  if (intermediate_ == '!' && final_byte == 'p' && leader_ == 0) {
    SoftReset();
    CorrectFont(before, true, end, corrections);
  } else if (intermediate_ != 0) {
    if (intermediate_ == ' ' && final_byte == 'q') return;  // the cursor's shape
  } else if ((final_byte == 'h' || final_byte == 'l') && (leader_ == 0 || leader_ == '?')) {
    for (int k = 0; k < count; ++k)
      SetMode(leader_ == '?', params_[static_cast<size_t>(k)], final_byte == 'h', end, corrections);
    return;
  } else if (final_byte == 'm') {
    if (leader_ != 0) return;
    Sgr();
    // libvterm's own reset, or a font the program chose, leaves libvterm's font wrong.
    bool reset = false;
    for (int k = 0; k < count; ++k) {
      uint32_t p = params_[static_cast<size_t>(k)];
      if (!(subparams_ & (1u << k)) && (p == 0 || (p >= 10 && p <= 19))) reset = true;
    }
    CorrectFont(before, reset, end, corrections);
    return;
  } else if (final_byte == 'r' && leader_ == 0) {
    // DECSTBM; a region of less than two rows is ignored, as terminals do.
    int top = params_[0] == 0 ? 0 : static_cast<int>(params_[0]) - 1;
    int bottom = param_count_ < 2 || params_[1] == 0 ? -1 : static_cast<int>(params_[1]) - 1;
    if (bottom < 0 || bottom > top) {
      margins_set_ = !(top == 0 && bottom < 0);
      top_ = top;
      bottom_ = bottom;
    }
  }
  last_was_text_ = false;
}

void TerminalModes::SetMode(bool dec, uint32_t number, bool set, size_t end,
                            Corrections* corrections) {
  if (!dec) {
    if (number == 4) insert_ = set;
    return;
  }
  switch (number) {
    case 3:
      // DECCOLM: terminals clear the screen and home the cursor, the width stays; libvterm
      // ignores it, so it is told to do the same.
      Add(corrections, end, "\x1b[H\x1b[2J");
      last_was_text_ = false;
      break;
    case 5:
      reverse_screen_ = set;
      break;
    case 6:
      origin_ = set;
      last_was_text_ = false;  // the cursor goes home
      break;
    case 7:
      autowrap_ = set;
      break;
    case 1048:
    case 1049:
      if (set) {
        Save();
      } else {
        int before = font();
        Restore();
        CorrectFont(before, true, end, corrections);
        Add(corrections, end, kCursorRestored);
      }
      last_was_text_ = false;
      break;
    case 47:
    case 1047:
      last_was_text_ = false;
      break;
    default:
      break;
  }
}

void TerminalModes::SoftReset() {
  insert_ = false;
  origin_ = false;
  autowrap_ = true;
  margins_set_ = false;
  charsets_ = {'B', 'B', 'B', 'B'};
  shift_ = 0;
  dim_ = conceal_ = false;
  saved_ = Saved();
}

bool TerminalModes::SameModes(const TerminalModes& o) const {
  return insert_ == o.insert_ && origin_ == o.origin_ && autowrap_ == o.autowrap_ &&
         reverse_screen_ == o.reverse_screen_ && margins_set_ == o.margins_set_ &&
         (!margins_set_ || (top_ == o.top_ && bottom_ == o.bottom_)) && charsets_ == o.charsets_ &&
         shift_ == o.shift_;
}

void TerminalModes::AppendDrawingState(std::string& out) const {
  if (insert_) out += "\x1b[4l";
  if (reverse_screen_) out += "\x1b[?5l";
  if (origin_) out += "\x1b[?6l";
  if (margins_set_) out += "\x1b[r";
  if (charsets_[0] != 'B') out += "\x1b(B";
  if (shift_ != 0) out += '\x0f';
}

void TerminalModes::AppendMarginsAndOrigin(std::string& out) const {
  if (margins_set_) {
    out += "\x1b[";
    AppendNumber(out, top_ + 1);
    if (bottom_ >= 0) {
      out += ';';
      AppendNumber(out, bottom_ + 1);
    }
    out += 'r';
  }
  if (origin_) out += "\x1b[?6h";
}

void TerminalModes::AppendCharsetsAndModes(std::string& out) const {
  for (size_t g = 0; g < charsets_.size(); ++g) {
    if (charsets_[g] != 'B') out += kDesignations[g][1];
  }
  static const char* const kShifts[] = {"", "\x0e", "\x1bn", "\x1bo"};
  out += kShifts[shift_];
  if (insert_) out += "\x1b[4h";
  if (reverse_screen_) out += "\x1b[?5h";
}

void TerminalModes::AppendDefaults(std::string& out) {
  out += "\x1b[4l\x1b[?5l\x1b[?6l\x1b[r\x1b(B\x1b)B\x0f";
}

void TerminalModes::AppendExitState(std::string& out) const {
  if (insert_) out += "\x1b[4l";
  for (size_t g = 0; g < charsets_.size(); ++g) {
    if (charsets_[g] != 'B') out += kDesignations[g][0];
  }
  if (shift_ != 0) out += '\x0f';
}

}  // namespace vorlent
