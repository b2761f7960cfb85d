// The user's private directory for Vorlent's sockets: the resident host's and the multi-user
// record manager's. Every program that makes or looks for one of those sockets asks here, so
// that a server and its clients, and the hosts of one user, always agree on the place.
#pragma once

#include <string>

namespace vorlent {

// Where the directory may be.
struct RuntimePlaces {
  std::string runtime;  // $XDG_RUNTIME_DIR, or empty
  std::string tmp = "/tmp";
  std::string home;  // the user's home directory, or empty
  std::string host;  // this machine's name (homes may be shared between machines)
};

// The places of this process: its environment, the password database, the host name.
RuntimePlaces ThisProcessPlaces();

// The first of these that is, or can be made, a private directory of this user (created with
// mode 0700): RUNTIME/vorlent when RUNTIME is a directory of this user that nobody else may
// enter; TMP/vorlent-UID; HOME/.cache/vorlent-HOST. Empty when none can be. When TMP/vorlent-UID
// was passed over because someone else has it (another owner, a symbolic link, a mode open to
// others), *note says so and where the directory is instead.
std::string ChooseRuntimeDirectory(const RuntimePlaces& places, std::string* note);

// ChooseRuntimeDirectory for this process. Where it fell back, it says so on standard error,
// once per process; where it found nothing, the reason goes to *failure (when given).
std::string UserRuntimeDirectory(std::string* failure = nullptr);

// Creates the directory at `path` (mode 0700) when it is missing; true when it then is a real
// directory (no symbolic link) of this user that nobody else may enter.
bool MakePrivateDirectory(const std::string& path);

}  // namespace vorlent
