// No writing command of vlt-butil writes into the index cache folder, however the path gets
// there (a cache file itself, a new name, a link to a file or to the folder), --force or not;
// the cache files stay exactly as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/btrieve/samples.h"
#include "tests/btrieve/temp_dir.h"
#include "tests/butil/butil_program.h"

namespace vorlent::btrieve {
namespace {

// Points XDG_CACHE_HOME, which the programs started inherit, at a folder of its own.
class OwnCache {
 public:
  OwnCache() : before_(std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "") {
    setenv("XDG_CACHE_HOME", home_.path().c_str(), 1);
    unsetenv("VORLENT_INDEX_CACHE");
  }
  ~OwnCache() {
    if (before_.empty()) {
      unsetenv("XDG_CACHE_HOME");
    } else {
      setenv("XDG_CACHE_HOME", before_.c_str(), 1);
    }
  }
  std::string folder() const { return home_.File("vorlent"); }

 private:
  TempDir home_;
  std::string before_;
};

TEST(ButilTargets, NothingIsWrittenIntoTheIndexCacheFolder) {
  REQUIRE_SAMPLES();
  OwnCache cache;
  TempDir dir;
  // A file left alone for a while, which the cache takes.
  const std::string src = SamplesDir() + "ZIPTBL.DAT";
  ASSERT_EQ(Butil(dir, {"index", src}).status, 0);
  std::vector<std::string> stored;
  for (const auto& e : std::filesystem::directory_iterator(cache.folder())) {
    stored.push_back(e.path().string());
  }
  ASSERT_EQ(stored.size(), 1u);
  const std::string cache_file = stored[0];
  const std::string cached = ReadAll(cache_file);
  ASSERT_EQ(symlink(cache_file.c_str(), dir.File("to-the-file").c_str()), 0);
  ASSERT_EQ(symlink(cache.folder().c_str(), dir.File("to-the-folder").c_str()), 0);

  const std::string seq = dir.File("IN.SEQ");
  WriteAll(seq, "");
  const std::string says = "is in the index cache folder " + cache.folder() + "; nothing written";
  const std::vector<std::vector<std::string>> commands = {
      {"save", src, cache_file},
      {"save", src, cache_file, "--force"},
      {"save", src, cache.folder() + "/out.csv"},
      {"save", src, dir.File("to-the-file"), "--force"},
      {"save", src, dir.File("to-the-folder") + "/out.csv"},
      {"save", src, cache.folder() + "/../vorlent/./out.csv"},
      {"create", cache.folder() + "/NEW.DAT", "-r", "8", "-k", "0:4:string"},
      {"load", cache_file, seq, "--force"},
  };
  for (const std::vector<std::string>& args : commands) {
    Result r = Butil(dir, args);
    EXPECT_EQ(r.status, 1) << args[2];
    EXPECT_NE(r.err.find(says), std::string::npos) << args[2] << ": " << r.err;
  }
  std::vector<std::string> now;
  for (const auto& e : std::filesystem::directory_iterator(cache.folder())) {
    now.push_back(e.path().string());
  }
  EXPECT_EQ(now, stored);
  EXPECT_EQ(ReadAll(cache_file), cached);
  // Beside the cache folder is any other folder.
  Result beside = Butil(dir, {"save", src, cache.folder() + "/../out.csv"});
  EXPECT_EQ(beside.status, 0) << beside.err;
}

}  // namespace
}  // namespace vorlent::btrieve
