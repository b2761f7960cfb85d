// Where the real Btrieve sample files are: shared/btrieve-samples beside the checkout (or
// beside the folder of worktrees). Tests that need them skip when they are absent.
#pragma once

#include <unistd.h>

#include <string>

namespace vorlent::btrieve {

inline std::string SamplesDir() {
  for (const char* up : {"/../", "/../../"}) {
    std::string dir = std::string(VORLENT_SOURCE_DIR) + up + "shared/btrieve-samples/";
    if (access((dir + "FACTS.md").c_str(), R_OK) == 0) return dir;
  }
  return "";
}

#define REQUIRE_SAMPLES()                                                                        \
  if (::vorlent::btrieve::SamplesDir().empty())                                                  \
  GTEST_SKIP() << "the sample Btrieve files (shared/btrieve-samples) are not beside the source " \
                  "tree"

}  // namespace vorlent::btrieve
