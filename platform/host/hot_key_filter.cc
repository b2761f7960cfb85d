// Recognising the hot key. Alt+Shift+R is ESC R with "meta sends escape"; terminals with the
// CSI u keyboard protocol send the key's code (R or r) with modifier 4 (1 + Shift + Alt), and
// xterm's modifyOtherKeys sends CSI 27 ; modifier ; code ~. Lock-key bits (Caps, Num) in the
// modifier are ignored.
#include "platform/host/hot_key_filter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vorlent {
namespace {

constexpr char kEsc = 0x1B;
constexpr char kPasteStart[] = "\x1b[200~";
constexpr char kPasteEnd[] = "\x1b[201~";

bool ShiftAltOnly(long modifier) {
  if (modifier < 1) return false;
  long bits = (modifier - 1) & 0x3F;  // shift 1, alt 2, ctrl 4, super 8, hyper 16, meta 32
  return bits == 3;
}

bool IsR(long code) {
  return code == 'R' || code == 'r';
}

// A control sequence starting at p (ESC [): its length, and its numbers and final byte.
size_t ParseCsi(const char* p, size_t left, long* numbers, int* count, char* final_byte) {
  *count = 0;
  size_t i = 2;
  long current = -1;
  bool other = false;
  for (; i < left; ++i) {
    char c = p[i];
    if (c >= '0' && c <= '9') {
      current = (current < 0 ? 0 : current) * 10 + (c - '0');
      if (current > 1000000) current = 1000000;
    } else if (c == ';' || c == ':') {
      if (*count < 4) numbers[(*count)++] = current;
      current = -1;
      if (c == ':') other = true;  // sub-parameters: kitty's event types, alternate keys
    } else if (c >= 0x40 && c <= 0x7E) {
      if (*count < 4) numbers[(*count)++] = current;
      *final_byte = other && c == 'u' ? 'U' : c;
      return i + 1;
    } else if (c < 0x20 || c > 0x3F) {
      return 0;
    } else {
      other = true;
    }
  }
  return 0;  // not complete within this read
}

bool IsHotKeyCsi(const char* p, size_t left, size_t* length) {
  long n[4] = {-1, -1, -1, -1};
  int count = 0;
  char final_byte = 0;
  size_t len = ParseCsi(p, left, n, &count, &final_byte);
  if (len == 0) return false;
  *length = len;
  if (final_byte == 'u' && count == 2) return IsR(n[0]) && ShiftAltOnly(n[1]);
  if (final_byte == '~' && count == 3 && n[0] == 27) return ShiftAltOnly(n[1]) && IsR(n[2]);
  if (final_byte == 'U') {
    // CSI code[:alternates] ; modifier[:event] u. Only a press (event 1 or none) counts.
    const char* q = p + 2;
    long code = std::strtol(q, nullptr, 10);
    const char* semi = static_cast<const char*>(std::memchr(q, ';', len - 2));
    if (semi == nullptr) return false;
    char* end = nullptr;
    long modifier = std::strtol(semi + 1, &end, 10);
    long event = 1;
    if (end != nullptr && *end == ':') event = std::strtol(end + 1, nullptr, 10);
    return IsR(code) && ShiftAltOnly(modifier) && event == 1;
  }
  return false;
}

}  // namespace

HotKeyFilter::Seen HotKeyFilter::Filter(const char* input, size_t length, bool hot_key_on,
                                        std::string& out) {
  Seen seen;
  size_t i = 0;
  while (i < length) {
    const char* p = input + i;
    size_t left = length - i;
    if (in_paste_) {
      if (left >= 6 && std::memcmp(p, kPasteEnd, 6) == 0) {
        in_paste_ = false;
        out.append(p, 6);
        i += 6;
      } else {
        out += *p;
        ++i;
      }
      continue;
    }
    if (*p == 0x03) seen.ctrl_c = true;
    if (*p != kEsc || left < 2) {
      out += *p;
      ++i;
      continue;
    }
    if (p[1] == 'R' && hot_key_on) {
      seen.hot_key = true;
      seen.read = i + 2;
      return seen;
    }
    if (p[1] == '[') {
      if (left >= 6 && std::memcmp(p, kPasteStart, 6) == 0) {
        in_paste_ = true;
        out.append(p, 6);
        i += 6;
        continue;
      }
      size_t len = 0;
      if (IsHotKeyCsi(p, left, &len)) {
        if (hot_key_on) {
          seen.hot_key = true;
          seen.read = i + len;
          return seen;
        }
        out.append(p, len);
        i += len;
        continue;
      }
      if (len > 0) {
        // Ctrl+C in the CSI u form: code 99 with the Ctrl bit.
        long n[4];
        int count = 0;
        char f = 0;
        ParseCsi(p, left, n, &count, &f);
        if ((f == 'u' || f == 'U') && n[0] == 99 && count >= 2 && n[1] >= 1 && ((n[1] - 1) & 4))
          seen.ctrl_c = true;
        out.append(p, len);
        i += len;
        continue;
      }
    }
    out += *p;
    ++i;
  }
  seen.read = length;
  return seen;
}

}  // namespace vorlent
