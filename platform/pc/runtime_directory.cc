// Choosing and making the user's private socket directory (runtime_directory.h).
#include "platform/pc/runtime_directory.h"

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace vorlent {
namespace {

// A directory that exists as a real directory of this user, closed to everybody else.
bool IsPrivate(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

bool MakePrivateDirectory(const std::string& path) {
  if (path.empty() || (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)) return false;
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && IsPrivate(st);
}

RuntimePlaces ThisProcessPlaces() {
  RuntimePlaces places;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) places.runtime = runtime;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    const passwd* user = ::getpwuid(::geteuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (home != nullptr && home[0] == '/') places.home = home;
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0) places.host = host;
  for (char& c : places.host) {
    if (c == '/') c = '_';
  }
  return places;
}

std::string ChooseRuntimeDirectory(const RuntimePlaces& places, std::string* note) {
  note->clear();
  struct stat st;
  if (places.runtime.size() > 1 && places.runtime[0] == '/' &&
      ::lstat(places.runtime.c_str(), &st) == 0 && IsPrivate(st)) {
    std::string dir = places.runtime + "/vorlent";
    if (MakePrivateDirectory(dir)) return dir;
  }
  std::string shared = places.tmp + "/vorlent-" + std::to_string(::geteuid());
  if (MakePrivateDirectory(shared)) return shared;
  // Someone else holds the place in /tmp (or it cannot be made there): a directory in the
  // user's home cannot be taken by others. The host's name keeps machines that share a home
  // apart, since a socket serves only the machine it was made on.
  if (!places.home.empty()) {
    std::string cache = places.home + "/.cache";
    std::string dir = cache + "/vorlent-" + (places.host.empty() ? "localhost" : places.host);
    if ((::mkdir(cache.c_str(), 0700) == 0 || errno == EEXIST) && MakePrivateDirectory(dir)) {
      *note = shared + " is not a private directory of this user; using " + dir + " instead";
      return dir;
    }
  }
  *note = shared + " is not a private directory of this user, and none can be made in the " +
          "home directory";
  return "";
}

std::string UserRuntimeDirectory(std::string* failure) {
  static std::atomic<bool> told{false};
  std::string note;
  std::string dir = ChooseRuntimeDirectory(ThisProcessPlaces(), &note);
  if (dir.empty()) {
    if (failure != nullptr) *failure = note;
  } else if (!note.empty() && !told.exchange(true)) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, note.c_str());
  }
  return dir;
}

}  // namespace vorlent
