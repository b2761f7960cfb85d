// Paths of the files that stand beside the program: the description file and the data files.
// Start-up keeps the program's path here; the description file reader and OpenView build their
// paths from it.
#pragma once

namespace vorlent {

inline constexpr int kProgramPathBytes = 128;

// The program's path as it was started, made absolute; written once at start-up.
extern char ProgramPath[kProgramPathBytes];

// Builds the path of `file_name` in the program's directory into `out` (room for `out_size`
// bytes with the NUL). The directory is ProgramPath without its last seven characters, the
// length of the name "vorlent"; a path shorter than that leaves no directory, and the name
// alone is used (the current directory), as for the data files that OpenView opens.
// False, with `out` empty, when the result does not fit.
bool PathInProgramDirectory(const char* file_name, char* out, int out_size);

}  // namespace vorlent
