// Paste: PasteBuffer is filled with the paste value and CR LF and handed to StuffKeyboard.
#include "popup/paste.h"

#include "popup/activation.h"
#include "popup/activation_state.h"
#include "popup/tsr_host.h"
#include "windows/info_windows.h"

namespace vorlent {

char PasteBuffer[kPasteBufferBytes];

void Paste(const char* value) {
  int n = 0;
  while (value != nullptr && value[n] != '\0' && n <= kPasteValueChars) ++n;
  // The host queues no more keys than PasteBuffer holds. Typing the first part of a longer
  // value and then Enter would hand the interrupted program a wrong value as if it were whole,
  // so such a value is not typed at all.
  if (n > kPasteValueChars) {
    PasteBuffer[0] = '\0';
    TheActivation.pasteLength = 0;
    ShowErrorMessage("Paste value too long.");
    return;
  }
  for (int i = 0; i < n; ++i) PasteBuffer[i] = value[i];
  PasteBuffer[n++] = '\r';
  PasteBuffer[n++] = '\n';
  PasteBuffer[n] = '\0';
  TheActivation.pasteLength = static_cast<int16_t>(n);
  // Refused stuffing pastes nothing; the activation ends all the same.
  TheHost().StuffKeyboard(ResidentId, PasteBuffer, TheActivation.pasteLength,
                          kStuffOneKeyPerCharacter);
}

}  // namespace vorlent
