// Paste: hands a paste value, followed by carriage return and line feed, to the host, which
// types it into the interrupted program after the activation has returned.
#pragma once

namespace vorlent {

// The most characters of a paste value that PasteBuffer takes before its carriage return and
// line feed.
inline constexpr int kPasteValueChars = 38;

// Fills PasteBuffer with `value` (cut to kPasteValueChars) and CR LF and stuffs it.
void Paste(const char* value);

}  // namespace vorlent
