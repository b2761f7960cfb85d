// Paste: PasteBuffer is filled with the paste value and CR LF and handed to StuffKeyboard.
#include "popup/paste.h"

#include "popup/activation.h"
#include "popup/activation_state.h"
#include "startup/startup.h"
#include "startup/tsr_host.h"

namespace vorlent {

char PasteBuffer[kPasteBufferBytes];

void Paste(const char* value) {
  // A paste value may be longer than PasteBuffer holds; its first characters are typed, so
  // that the carriage return and line feed always follow.
  int n = 0;
  while (value != nullptr && value[n] != '\0' && n < kPasteValueChars) {
    PasteBuffer[n] = value[n];
    ++n;
  }
  PasteBuffer[n++] = '\r';
  PasteBuffer[n++] = '\n';
  PasteBuffer[n] = '\0';
  TheActivation.pasteLength = static_cast<int16_t>(n);
  // Refused stuffing pastes nothing; the activation ends all the same.
  TheHost().StuffKeyboard(ResidentId, PasteBuffer, TheActivation.pasteLength,
                          kStuffOneKeyPerCharacter);
}

}  // namespace vorlent
