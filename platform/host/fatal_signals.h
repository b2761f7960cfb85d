// The last line of defence: if the host dies of a signal it cannot avoid (a fault, an abort),
// the user's terminal is put back — its settings, the cursor, the modes a program may have
// switched — and the host's socket removed, before the signal takes its usual course. The
// handler uses only async-signal-safe calls on what was prepared before.
#pragma once

#include <termios.h>

#include <string>

namespace vorlent {

// Installs the handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and SIGSYS. `restore`: the
// bytes that put the terminal's modes back; `socket_path`: the socket to remove (may be empty).
void InstallFatalSignalHandlers(int terminal_in, const termios& saved, int terminal_out,
                                const std::string& restore, const std::string& socket_path);
// The host ends normally: each signal does again what it did before the host, unless another
// handler went on top since (that one stays), and nothing is restored twice.
void RemoveFatalSignalHandlers();

}  // namespace vorlent
