// The one way bytes are written to the terminal (and the shell's pty): all of them, in order,
// a short write going on where it stopped, a full descriptor waited for with poll (a terminal
// opened without blocking), an interrupted call repeated. Only an error ends it early: the
// terminal is gone, and nothing else can be done with the bytes.
#pragma once

#include <sys/uio.h>

#include <cstddef>

namespace vorlent {

void WriteAllTo(int fd, const char* data, size_t length);
// Every piece in order; `pieces` is used up as it goes.
void WriteAllTo(int fd, iovec* pieces, int count);

}  // namespace vorlent
