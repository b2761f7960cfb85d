// Start-up's console: messages on standard output through DOS, and the end of the program with
// an exit status.
#pragma once

namespace vorlent {

// Writes `text` and a line feed to standard output, byte by byte through DOS function 02h.
void PrintLine(const char* text);
// Writes `text` alone.
void PrintText(const char* text);
// Ends the program with `status` through DOS function 4Ch and returns the status, for a machine
// on which that call comes back (the simulated PC).
int EndProgram(int status);

}  // namespace vorlent
