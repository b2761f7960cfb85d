// The sequence grammar: ESC starts a sequence; ESC [ a control sequence of parameter,
// intermediate and final bytes; ESC ] P X ^ _ a control string that BEL (for OSC) or ESC and
// a backslash end. Control codes inside a control sequence act and do not end it; CAN and SUB
// cancel it.
#include "platform/host/output_scanner.h"

#include <cstring>

namespace vorlent {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint16_t kSynchronizedUpdate = 2026;

// The default for these two modes is on; every other number counts as off by default, so a restore
// turns it off.
bool DefaultSet(uint16_t mode) {
  return mode == 7 || mode == 25;
}  // autowrap, cursor shown
bool IsScreenSwitch(uint16_t mode) {
  return mode == 47 || mode == 1047 || mode == 1049;
}

// Mode 25 with set false gives ESC [ ? 25 l.
void AppendMode(std::string& out, uint16_t number, bool set) {
  out += "\x1b[?";
  out += std::to_string(number);
  out += set ? 'h' : 'l';
}

}  // namespace

// State, parameters and the sequence's start live in members, so a sequence cut by the end of one
// read goes on in the next call.
void OutputScanner::Feed(const char* bytes, size_t length, std::string* keep) {
  for (size_t i = 0; i < length; ++i) {
    if (state_ == kGround) {
      // Text between sequences changes nothing here: jump to the next ESC.
      const void* esc = std::memchr(bytes + i, kEsc, length - i);
      size_t next =
          esc != nullptr ? static_cast<size_t>(static_cast<const char*>(esc) - bytes) : length;
      if (keep != nullptr) keep->append(bytes + i, next - i);
      i = next;
      if (i == length) break;
    }
    auto b = static_cast<uint8_t>(bytes[i]);
    if (keep != nullptr) keep->push_back(static_cast<char>(b));
    // An index into keep, not into bytes: keep may already hold earlier output, and removed
    // queries make the two drift apart.
    size_t here = keep != nullptr ? keep->size() - 1 : 0;
    // The ground state has already jumped to an ESC, so these two are seen here only inside a
    // sequence or control string, which they abandon. The byte itself stays in keep.
    if (b == 0x18 || b == 0x1A) {  // CAN, SUB
      state_ = kGround;
      continue;
    }
    switch (state_) {
      case kGround:
        if (b == kEsc) {
          state_ = kEscape;
          sequence_start_ = here;
        }
        break;
      case kEscape:
        if (b == '[') {
          state_ = kCsi;
          leader_ = 0;
          intermediate_ = false;
          intermediate_byte_ = 0;
          param_count_ = 0;
          // Values left from the previous sequence would otherwise pass for this one's omitted
          // parameters, which must read as 0.
          params_.fill(0);
        } else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
          state_ = kString;
          string_ends_with_bel_ = b == ']';
        } else if (b >= 0x20 && b <= 0x2F) {
          // Keeps the final byte of a longer escape from being read as a keypad switch: in ESC ( >
          // the last byte only ends the sequence.
          state_ = kEscapeIntermediate;
        } else if (b == kEsc) {
          sequence_start_ = here;
        } else if (b >= 0x30 && b <= 0x7E) {
          if (b == '=') keypad_ = 1;
          if (b == '>') keypad_ = 0;
          state_ = kGround;
        }
        break;
      case kEscapeIntermediate:
        if (b >= 0x30 && b <= 0x7E) state_ = kGround;
        break;
      case kCsi:
        if (b >= '0' && b <= '9') {
          if (param_count_ == 0) param_count_ = 1;
          uint32_t& p = params_[static_cast<size_t>(param_count_ - 1)];
          // Growth stops at six digits: 99999 can still become 999999, after which further digits
          // are ignored and the value cannot overflow.
          if (p < 100000) p = p * 10 + (b - '0');
        } else if (b == ';' || b == ':') {
          // A leading separator stands for an empty first parameter, so ";5" gives 0 and 5.
          if (param_count_ == 0) param_count_ = 1;
          if (param_count_ < static_cast<int>(params_.size())) ++param_count_;
        } else if (b >= 0x3C && b <= 0x3F) {
          leader_ = b;
        } else if (b >= 0x20 && b <= 0x2F) {
          // One intermediate byte is kept; a second makes the sequence one nobody here reads.
          intermediate_byte_ = intermediate_ ? 0 : b;
          intermediate_ = true;
        } else if (b >= 0x40 && b <= 0x7E) {
          state_ = kGround;
          EndCsi(b, keep);
        } else if (b == kEsc) {
          // An ESC drops the unfinished control sequence without acting on it and starts a new one
          // here.
          state_ = kEscape;
          sequence_start_ = here;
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
        state_ = b == '\\' ? kGround : kString;
        // A repeated ESC may itself begin the terminator, so ESC ESC backslash still ends the
        // string.
        if (b == kEsc) state_ = kStringEscape;
        break;
    }
  }
}

void OutputScanner::EndCsi(uint8_t final_byte, std::string* keep) {
  // Handled before the plain finals, since an intermediate byte changes a sequence's meaning: one
  // ending in "$r" must not count as setting margins.
  if (intermediate_) {
    // DECSCUSR, the cursor's style: 0 the terminal's default, 1 to 6 block, underline, bar.
    if (intermediate_byte_ == ' ' && final_byte == 'q' && leader_ == 0 && param_count_ <= 1 &&
        params_[0] <= 6)
      cursor_style_ = static_cast<int>(params_[0]);
    return;
  }
  int count = param_count_ == 0 ? 1 : param_count_;
  if ((final_byte == 'h' || final_byte == 'l') && leader_ == '?') {
    for (int k = 0; k < count; ++k)
      RecordMode(static_cast<uint16_t>(params_[k]), final_byte == 'h');
    return;
  }
  if (final_byte == 'r' && leader_ == 0) {
    // Without parameters the sequence resets the region to the whole screen, so the margins count
    // as unset.
    margins_set_ = param_count_ > 0;
    return;
  }
  bool query = (final_byte == 'c' && (leader_ == 0 || leader_ == '>')) ||
               (final_byte == 'n' && (leader_ == 0 || leader_ == '?') &&
                (params_[0] == 5 || params_[0] == 6));
  // Cuts keep back to just before the query's ESC: with "ab" kept and then ESC [ 6 n, the start is
  // 2 and "ab" remains.
  if (query && keep != nullptr && sequence_start_ <= keep->size()) keep->resize(sequence_start_);
}

// Each mode has one entry, in the order first seen, holding its latest setting. With the table
// full, new numbers are ignored while known ones still update.
void OutputScanner::RecordMode(uint16_t number, bool set) {
  for (int k = 0; k < mode_count_; ++k) {
    if (modes_[k].number == number) {
      modes_[k].set = set;
      return;
    }
  }
  if (mode_count_ < static_cast<int>(modes_.size())) modes_[mode_count_++] = {number, set};
}

bool OutputScanner::in_synchronized_update() const {
  for (int k = 0; k < mode_count_; ++k) {
    if (modes_[k].number == kSynchronizedUpdate) return modes_[k].set;
  }
  return false;
}

void OutputScanner::AppendModeState(std::string& out) const {
  // The screen switch first: the other modes then apply to the screen the program is on.
  for (int k = 0; k < mode_count_; ++k) {
    if (IsScreenSwitch(modes_[k].number)) AppendMode(out, modes_[k].number, modes_[k].set);
  }
  for (int k = 0; k < mode_count_; ++k) {
    const Mode& m = modes_[k];
    // An open synchronized update is left out here, but AppendModeRestore does end one, since its
    // default is off.
    if (!IsScreenSwitch(m.number) && m.number != kSynchronizedUpdate)
      AppendMode(out, m.number, m.set);
  }
  // While keypad_ is -1 the program has not touched the keypad, and nothing is sent.
  if (keypad_ >= 0) out += keypad_ ? "\x1b=" : "\x1b>";
}

void OutputScanner::AppendModeRestore(std::string& out) const {
  for (int k = 0; k < mode_count_; ++k) {
    const Mode& m = modes_[k];
    // Leaving the other screen comes first, so that the defaults below are applied on the screen
    // the terminal returns to.
    if (IsScreenSwitch(m.number) && m.set) AppendMode(out, m.number, false);
  }
  for (int k = 0; k < mode_count_; ++k) {
    const Mode& m = modes_[k];
    // Only differences are sent: with mode 7 off and mode 25 on, the output is just ESC [ ? 7 h.
    if (!IsScreenSwitch(m.number) && m.set != DefaultSet(m.number)) {
      AppendMode(out, m.number, DefaultSet(m.number));
    }
  }
  if (keypad_ == 1) out += "\x1b>";
  if (margins_set_) out += "\x1b[r";
}

}  // namespace vorlent
