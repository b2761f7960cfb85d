// vlt-butil save --sqlite of a million records beside save --csv of the same file with the
// same fields: the database (typed columns, the whole record as a BLOB, an index on the key's
// column, written and synced as every output) should take at most twice the CSV's time.
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/run_folder.h"

extern char** environ;

namespace {

constexpr int kRecords = 1000000;
constexpr int kRounds = 3;
constexpr double kGoal = 2.0;  // the database's time over the CSV's, at most
const std::string kProgram = VORLENT_BINARY_DIR "/vlt-butil";

double Now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs vlt-butil with `args`; its wall-clock seconds, or -1 when it failed.
double Seconds(std::vector<std::string> args) {
  args.insert(args.begin(), kProgram);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The child takes the ending signals as usual (run_folder.h blocks them here).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  double start = Now();
  pid_t pid;
  int spawned = posix_spawn(&pid, kProgram.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return -1;
  int status;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return Now() - start;
}

bool WriteRows(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  for (int i = 0; i < kRecords; ++i) {
    // Not in key order, so that the index is sorted for real.
    int key = static_cast<int>((static_cast<long long>(i) * 7919) % kRecords);
    std::fprintf(f, "name%d,%d,2024-01-%02d\n", i, key, i % 28 + 1);
  }
  return std::fclose(f) == 0;
}

const std::vector<std::string> kFields = {"--field",      "0:16:zstring", "--field",
                                          "16:4:integer", "--field",      "20:4:date"};

std::vector<std::string> SaveArgs(const std::string& file, const std::string& out,
                                  const char* kind) {
  std::vector<std::string> args = {"save", file, out, kind, "--force"};
  args.insert(args.end(), kFields.begin(), kFields.end());
  return args;
}

}  // namespace

int main() {
  std::string dir = vorlent::bench::MakeRunFolder("vlt-bench-sqlite");
  if (dir.empty()) return 1;
  std::string rows = dir + "/rows.csv", file = dir + "/ROWS.DAT";
  std::vector<std::string> load = {"load", file, rows, "--csv"};
  load.insert(load.end(), kFields.begin(), kFields.end());
  if (!WriteRows(rows) ||
      Seconds({"create", file, "--record-length", "24", "--key", "16:4:integer"}) < 0 ||
      Seconds(load) < 0) {
    std::fprintf(stderr, "could not make the data file\n");
    return 1;
  }
  // The best of a few rounds, taking turns, so that neither gets a quieter machine.
  double csv = 1e9, sqlite = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    double c = Seconds(SaveArgs(file, dir + "/out.csv", "--csv"));
    double s = Seconds(SaveArgs(file, dir + "/out.db", "--sqlite"));
    if (c < 0 || s < 0) {
      std::fprintf(stderr, "vlt-butil save failed\n");
      return 1;
    }
    csv = std::min(csv, c);
    sqlite = std::min(sqlite, s);
  }
  std::printf("%-44s %8.3f s\n", "save --csv, a million records", csv);
  std::printf("%-44s %8.3f s  (%.2f times save --csv; goal at most %.0f: %s)\n",
              "save --sqlite, the same records and fields", sqlite, sqlite / csv, kGoal,
              sqlite <= kGoal * csv ? "met" : "NOT MET");
  return 0;
}
