// Paste: hands a paste value, followed by carriage return and line feed, to the host, which
// types it into the interrupted program after the activation has returned.
#pragma once

#include "popup/popup_state.h"

namespace vorlent {

// The most characters of a paste value that the paste buffer takes before its carriage return and
// line feed.
inline constexpr int kPasteValueChars = kPasteBufferBytes - 3;

// Fills the paste buffer with `value` and CR LF and stuffs it. A longer value than kPasteValueChars
// is refused with a message and nothing is typed.
void Paste(const char* value);

}  // namespace vorlent
