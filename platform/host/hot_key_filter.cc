// Recognising the hot key: the forms of the key in force (hot_key_forms.cc), tried at every
// byte outside a bracketed paste; control sequences are taken whole, so that no form is found
// inside one.
#include "platform/host/hot_key_filter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vorlent {
namespace {

constexpr char kEsc = 0x1B;
constexpr char kPasteStart[] = "\x1b[200~";
constexpr char kPasteEnd[] = "\x1b[201~";

// A control sequence starting at p (ESC [): its length, or 0 when it is not complete within
// this read. Its numbers, for Ctrl+C in the CSI u form, in `numbers`.
size_t ParseCsi(const char* p, size_t left, long* numbers, int* count, char* final_byte) {
  *count = 0;
  long current = -1;
  for (size_t i = 2; i < left; ++i) {
    char c = p[i];
    if (c >= '0' && c <= '9') {
      current = (current < 0 ? 0 : current) * 10 + (c - '0');
      if (current > 1000000) current = 1000000;
    } else if (c == ';' || c == ':') {
      if (*count < 4) numbers[(*count)++] = current;
      current = -1;
    } else if (c >= 0x40 && c <= 0x7E) {
      if (*count < 4) numbers[(*count)++] = current;
      *final_byte = c;
      return i + 1;
    } else if (c < 0x20 || c > 0x3F) {
      return 0;
    }
  }
  return 0;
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
    size_t plain = 0;
    if (hot_key_on && forms_.MatchPlain(p, left, &plain)) {
      seen.hot_key = true;
      seen.read = i + plain;
      return seen;
    }
    if (*p == 0x03) seen.ctrl_c = true;
    if (*p != kEsc || left < 2) {
      out += *p;
      ++i;
      continue;
    }
    if (p[1] == '[') {
      if (left >= 6 && std::memcmp(p, kPasteStart, 6) == 0) {
        in_paste_ = true;
        out.append(p, 6);
        i += 6;
        continue;
      }
      long n[4] = {-1, -1, -1, -1};
      int count = 0;
      char f = 0;
      size_t len = ParseCsi(p, left, n, &count, &f);
      if (len > 0) {
        if (hot_key_on && forms_.MatchCsi(p, len)) {
          seen.hot_key = true;
          seen.read = i + len;
          return seen;
        }
        // Ctrl+C in the CSI u form: code 99 with the Ctrl bit.
        if (f == 'u' && n[0] == 99 && count >= 2 && n[1] >= 1 && ((n[1] - 1) & 4))
          seen.ctrl_c = true;
        out.append(p, len);
        i += len;
        continue;
      }
    } else if (p[1] != kEsc) {
      // Esc and a byte is that key with Alt: a control byte behind it is not the Ctrl key.
      if (p[1] == 0x03) seen.ctrl_c = true;
      out.append(p, 2);
      i += 2;
      continue;
    }
    out += *p;
    ++i;
  }
  seen.read = length;
  return seen;
}

}  // namespace vorlent
