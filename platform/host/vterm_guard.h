// What the shell's output may not bring to libvterm. The library in Debian's stable release
// fails on a few inputs that any program may write: a control sequence with many parameter
// separators (`ESC [` and a run of `:` or `;`) overruns its argument table and crashes it; a
// C1 control in UTF-8 form (NEL, U+0085) puts its cursor in column -1; and REP (`ESC [ n b`,
// which ncurses sends to xterm) loops for ever when the glyph before it had no width. The guard
// sits in front of the tracker: a long sequence is cut short, keeping its final byte; C1
// controls in UTF-8 form are left out (terminals differ on whether they act on them at all,
// and libvterm would read U+009B as a CSI the guard cannot see); and REP is done here, as the
// last graphic character written n times (the sequence itself cancelled with CAN). All other
// bytes pass untouched. The guard keeps its state from one read to the next, as a sequence
// may be split between them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlent {

class VtermGuard {
 public:
  // Passes `data` on to `emit(const char*, size_t)` in order, without the bytes cut and with
  // repeats written out; `emit` is called once with all of `data` when nothing changes.
  template <typename Emit>
  void Pass(const char* data, size_t length, Emit&& emit) {
    static constexpr char kHeldLead = '\xC2';
    static constexpr char kCancel = '\x18';
    size_t start = 0;
    size_t text_from = 0;  // where the current run of text began in this read
    size_t at = 0;
    while (at < length) {
      auto b = static_cast<uint8_t>(data[at]);
      if (held_lead_) {
        if (b >= 0x80 && b <= 0x9F) {
          held_lead_ = false;
          if (at > start) emit(data + start, at - start);  // the C0 controls in between
          start = ++at;  // a C1 control in UTF-8 form: both its bytes go
          continue;
        }
        // libvterm keeps a character's first byte across C0 controls, so the hold does too.
        if (b >= 0x20 || b == 0x1B) {
          held_lead_ = false;
          if (at > start) emit(data + start, at - start);
          start = at;
          emit(&kHeldLead, 1);
        }
      }
      if (b == 0xC2 && state_ == kGround) {
        // Held until the next byte says whether it begins a C1 control.
        if (at > start) emit(data + start, at - start);
        held_lead_ = true;
        start = ++at;
        continue;
      }
      bool was_text = state_ == kGround;
      if (was_text && b == 0x1B) NoteText(data + text_from, at - text_from);
      Action action = Step(b);
      if (action != kPass) {
        if (at > start) emit(data + start, at - start);
        start = at + 1;
        if (action == kRepeat) {
          emit(&kCancel, 1);
          for (uint32_t i = 0; i < repeat_count_ && last_length_ > 0; ++i)
            emit(last_, last_length_);
        }
      }
      ++at;
      if (state_ == kGround && !was_text) text_from = at;
      // Outside a sequence, the next byte of interest is found at speed.
      if (state_ == kGround && !held_lead_) at = NextOfInterest(data, at, length);
    }
    if (state_ == kGround) NoteText(data + text_from, length - text_from);
    if (length > start) emit(data + start, length - start);
  }

 private:
  // Far below libvterm's table of 16 arguments, and above what any terminal sequence uses.
  static constexpr int kMaxSeparators = 12;
  // More than any line holds.
  static constexpr uint32_t kMaxRepeat = 4096;
  enum State : uint8_t { kGround, kEscape, kCsi };
  enum Action : uint8_t { kPass, kCut, kRepeat };

  Action Step(uint8_t b);
  // The first Escape or 0xC2 at or after `from`, or `length`.
  static size_t NextOfInterest(const char* data, size_t from, size_t length);
  // Remembers the last graphic character of a run of text, for REP.
  void NoteText(const char* text, size_t length);

  State state_ = kGround;
  int separators_ = 0;
  bool plain_csi_ = false;  // no private marker, no intermediates: a REP if it ends in 'b'
  uint32_t first_parameter_ = 0;
  uint32_t repeat_count_ = 0;
  bool held_lead_ = false;
  char tail_[4] = {};  // the last bytes of text
  uint8_t tail_length_ = 0;
  char last_[4] = {};  // the character they end with
  uint8_t last_length_ = 0;
};

}  // namespace vorlent
