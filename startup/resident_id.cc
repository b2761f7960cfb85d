// The two values that start-up keeps for the resident program: its path, from which the
// description and data files are found, and the id word that the host gives this copy (filled
// from the host's answer to CheckResident; the activation hands it to Release and
// StuffKeyboard).
#include "startup/startup.h"

namespace vorlent {

char ProgramPath[kProgramPathBytes];
uint16_t ResidentId = 0;

}  // namespace vorlent
