// Resolving the program's own path from argv[0] (see program_path.h).
#include "platform/pc/program_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vorlent {
namespace {

bool HasDotComponent(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part == "." || part == "..") return true;
    start = end + 1;
  }
  return false;
}

// The current directory as the shell names it: $PWD when it is an absolute name of this very
// directory (it keeps the links the user went through), otherwise the kernel's name of it.
std::string CurrentDirectory() {
  const char* pwd = std::getenv("PWD");
  struct stat named, here;
  if (pwd != nullptr && pwd[0] == '/' && !HasDotComponent(pwd) && stat(pwd, &named) == 0 &&
      stat(".", &here) == 0 && named.st_dev == here.st_dev && named.st_ino == here.st_ino) {
    return pwd;
  }
  std::string dir(4096, '\0');
  while (getcwd(dir.data(), dir.size()) == nullptr) {
    if (errno != ERANGE) return "";
    dir.resize(dir.size() * 2);
  }
  dir.resize(std::strlen(dir.c_str()));
  return dir;
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string dir = CurrentDirectory();
  if (dir.empty()) return "";
  return dir + "/" + path;
}

// Drops "." components and repeated slashes; ".." stays, since undoing it lexically would go
// wrong behind a symbolic link.
std::string Tidy(const std::string& path) {
  std::string out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") out += "/" + part;
    start = end + 1;
  }
  return out.empty() ? "/" : out;
}

}  // namespace

bool ResolveProgramPath(const char* argv0, char* out, size_t out_size) {
  if (out_size == 0) return false;
  out[0] = 0;
  if (argv0 == nullptr || argv0[0] == 0) return false;
  // A bare name was found through PATH, in a directory the user did not choose for the data:
  // the program then stands, as far as its files go, in the directory it was started in.
  std::string absolute = Absolute(argv0);
  if (absolute.empty()) return false;
  std::string path = Tidy(absolute);
  if (path.size() + 1 > out_size) return false;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace vorlent
