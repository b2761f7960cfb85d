// The guard's reading of control sequences: only as much of ECMA-48 as finding a CSI's
// parameters and its final byte takes, and of UTF-8 as finding the last character of a text.
#include "platform/host/vterm_guard.h"

#include <algorithm>
#include <cstring>

namespace vorlent {

size_t VtermGuard::NextOfInterest(const char* data, size_t from, size_t length) {
  for (size_t i = from; i < length; ++i) {
    auto b = static_cast<uint8_t>(data[i]);
    if (b == 0x1B || b == 0xC2) return i;
  }
  return length;
}

void VtermGuard::NoteText(const char* text, size_t length) {
  // Text may come a byte a read: its last bytes are kept, and the character read from them.
  while (length > 0) {
    auto b = static_cast<uint8_t>(text[length - 1]);
    if (b >= 0x20 && b != 0x7F) break;
    --length;  // a control: the character before it is the last one written
  }
  if (length == 0) return;
  size_t take = std::min<size_t>(length, sizeof tail_);
  size_t keep = std::min<size_t>(tail_length_, sizeof tail_ - take);
  std::memmove(tail_, tail_ + tail_length_ - keep, keep);
  std::memcpy(tail_ + keep, text + length - take, take);
  tail_length_ = static_cast<uint8_t>(keep + take);
  size_t end = tail_length_;
  size_t begin = end - 1;
  while (begin > 0 && (static_cast<uint8_t>(tail_[begin]) & 0xC0) == 0x80) --begin;
  auto lead = static_cast<uint8_t>(tail_[begin]);
  auto second = end - begin > 1 ? static_cast<uint8_t>(tail_[begin + 1]) : 0;
  if (lead == 0xC2 && second >= 0x80 && second <= 0x9F) return;  // a C1 control: no character
  last_length_ = static_cast<uint8_t>(end - begin);
  std::memcpy(last_, tail_ + begin, last_length_);
}

VtermGuard::Action VtermGuard::Step(uint8_t b) {
  switch (state_) {
    case kGround:
      if (b == 0x1B) state_ = kEscape;
      return kPass;
    case kEscape:
      if (b == '[') {
        state_ = kCsi;
        separators_ = 0;
        plain_csi_ = true;
        first_parameter_ = 0;
      } else if (b == 0x18 || b == 0x1A || (b >= 0x30 && b < 0x7F)) {
        state_ = kGround;  // CAN / SUB, or the escape sequence's final byte
      }
      // Intermediates keep the sequence open, and libvterm takes a `[` after them as a CSI.
      // Other C0 controls are acted on inside the sequence without ending it, and bytes of 80h
      // and above are taken as pieces of UTF-8 and dropped, as libvterm does.
      return kPass;
    case kCsi:
      if (b >= 0x30 && b <= 0x3F) {
        if (b == ':' || b == ';') ++separators_;
        if (b >= '<') plain_csi_ = false;
        if (b >= '0' && b <= '9' && separators_ == 0)
          first_parameter_ = std::min<uint32_t>(first_parameter_ * 10 + (b - '0'), kMaxRepeat);
        // Past the limit of separators the rest of the parameters go.
        return separators_ <= kMaxSeparators ? kPass : kCut;
      }
      if (b >= 0x20 && b <= 0x2F) plain_csi_ = false;
      if (b == 0x1B) {
        state_ = kEscape;
      } else if ((b >= 0x40 && b < 0x7F) || b == 0x18 || b == 0x1A) {
        state_ = kGround;  // the final byte, or CAN / SUB ending the sequence
        if (b == 'b' && plain_csi_) {
          repeat_count_ = first_parameter_ == 0 ? 1 : first_parameter_;
          return kRepeat;
        }
      }
      return kPass;  // intermediates and C0 controls inside a sequence pass
  }
  return kPass;
}

}  // namespace vorlent
