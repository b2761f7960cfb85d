// A display line under construction: appends text, blanks and single characters to a
// NUL-terminated line of kLineBytes bytes and never past its kLineChars characters, so a view
// whose columns need more room is cut at the line's end.
#pragma once

#include <cassert>
#include <cstring>

#include "browser/browser_page.h"

namespace vorlent {

class PageLine {
 public:
  // Starts an empty line in `text` (kLineBytes bytes).
  explicit PageLine(char* text) : text_(text) { text_[0] = '\0'; }

  int length() const { return length_; }

  // Each returns whether everything it was given fitted.
  bool Add(const char* s) {
    bool fitted = true;
    for (; *s != '\0'; ++s) fitted = AddChar(*s) && fitted;
    return fitted;
  }
  bool AddChar(char c) {
    assert(length_ >= 0 && length_ <= kLineChars);
    if (length_ >= kLineChars) return false;
    text_[length_++] = c;
    text_[length_] = '\0';
    return true;
  }
  bool AddBlanks(int n) {
    bool fitted = true;
    for (int i = 0; i < n; ++i) fitted = AddChar(' ') && fitted;
    return fitted;
  }
  // Blanks up to the full kLineChars.
  void Fill() { AddBlanks(kLineChars - length_); }

 private:
  char* text_;
  int length_ = 0;
};

}  // namespace vorlent
