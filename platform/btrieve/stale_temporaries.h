// The temporary files a save names beside its target, and the removal of those that a save
// killed outright (SIGKILL, a crash, a power cut) left behind.
//
// A temporary file is named after its target: the target's name, a dot and six letters or
// digits (T.DAT.a1B2c3). The save that writes one holds an exclusive flock on it for as long
// as it exists under that name, so a file of the pattern that no one holds is left over.
#pragma once

#include <string>

namespace vorlent::btrieve {

// A new name of the pattern for a temporary file beside `file` (nothing is made).
std::string TemporaryNameFor(const std::string& file);

// Whether `name` (a name in a folder, no slash) is of the pattern for the target named `base`.
bool IsTemporaryNameOf(const std::string& name, const std::string& base);

// Removes, in `file`'s folder, the temporary files of `file` left by saves that ended without
// removing them: of the pattern, regular, with no other link, owned by this user, unchanged
// for longer than a running save leaves its file unchanged, and held by no running save.
// Nothing else is touched; a folder that cannot be read is left as it is.
void RemoveStaleTemporaries(const std::string& file);

}  // namespace vorlent::btrieve
