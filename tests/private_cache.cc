// Linked into every test program: whatever runs it (ctest, or the program started by hand),
// the index cache files of the record managers it runs, and of the programs it starts, go to
// the build tree, never to the user's own cache.
#include <cstdlib>

namespace {

const bool kPrivateCache = [] {
  setenv("XDG_CACHE_HOME", VORLENT_BINARY_DIR "/test-cache", 1);
  return true;
}();

}  // namespace
