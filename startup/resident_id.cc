// The id word that the host gives this copy of the program. Start-up fills it from the host's
// answer to CheckResident; the activation hands it to Release and StuffKeyboard.
#include "startup/startup.h"

namespace vorlent {

uint16_t ResidentId = 0;

}  // namespace vorlent
