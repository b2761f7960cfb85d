// Paste: the paste buffer is filled with the paste value and CR LF and handed to StuffKeyboard.
#include "popup/paste.h"

#include <cassert>

#include "popup/popup_state.h"
#include "popup/tsr_host.h"
#include "windows/info_windows.h"

namespace vorlent {

void Paste(const char* value) {
  int n = 0;
  while (value != nullptr && value[n] != '\0' && n <= kPasteValueChars) ++n;
  // The host queues no more keys than the paste buffer holds. Typing the first part of a longer
  // value and then Enter would hand the interrupted program a wrong value as if it were whole,
  // so such a value is not typed at all.
  if (n > kPasteValueChars) {
    ThePopup.pasteBuffer[0] = '\0';
    ThePopup.activation.pasteLength = 0;
    ShowErrorMessage("Paste value too long.");
    return;
  }
  assert(n + 3 <= kPasteBufferBytes);  // the value, CR, LF and the NUL
  for (int i = 0; i < n; ++i) ThePopup.pasteBuffer[i] = value[i];
  ThePopup.pasteBuffer[n++] = '\r';
  ThePopup.pasteBuffer[n++] = '\n';
  ThePopup.pasteBuffer[n] = '\0';
  ThePopup.activation.pasteLength = n;
  // Refused stuffing pastes nothing; the activation ends all the same.
  TheHost().StuffKeyboard(ThePopup.residentId, ThePopup.pasteBuffer,
                          static_cast<int16_t>(ThePopup.activation.pasteLength),
                          kStuffOneKeyPerCharacter);
}

}  // namespace vorlent
