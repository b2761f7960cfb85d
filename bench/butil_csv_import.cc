// vlt-butil load --csv of a million rows: the peak memory of the program, and that it does not
// grow with the CSV text. The same rows are loaded twice, once with a wide column that load
// skips: a load that held its input would take the extra hundred megabytes as well.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kRows = 1000000;
const std::string kProgram = VORLENT_BINARY_DIR "/vlt-butil";

// Runs vlt-butil with `args`; its peak resident memory in MiB, or -1 when it failed.
double PeakMiB(std::vector<std::string> args) {
  args.insert(args.begin(), kProgram);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, kProgram.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return usage.ru_maxrss / 1024.0;
}

bool WriteRows(const std::string& path, size_t wide) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  std::string filler(wide, 'x');
  for (int i = 0; i < kRows; ++i) {
    std::fprintf(f, "name%d,%d,2024-01-%02d%s%s\n", i, i, i % 28 + 1, wide ? "," : "",
                 filler.c_str());
  }
  return std::fclose(f) == 0;
}

double Load(const std::string& dir, const std::string& csv, bool wide) {
  std::string file = dir + "/ROWS.DAT";
  unlink(file.c_str());
  if (PeakMiB({"create", file, "--record-length", "24", "--key", "16:4:integer"}) < 0) return -1;
  std::vector<std::string> args = {"load",    file,           csv,       "--csv",
                                   "--field", "0:16:zstring", "--field", "16:4:integer",
                                   "--field", "20:4:date"};
  if (wide) {
    args.push_back("--field");
    args.push_back("skip");
  }
  return PeakMiB(args);
}

}  // namespace

int main() {
  char dir[] = "/tmp/vlt-bench-csv-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  std::string narrow = std::string(dir) + "/narrow.csv", wide = std::string(dir) + "/wide.csv";
  if (!WriteRows(narrow, 0) || !WriteRows(wide, 100)) return 1;
  double narrow_mib = Load(dir, narrow, false);
  double wide_mib = Load(dir, wide, true);
  for (const char* f : {"/narrow.csv", "/wide.csv", "/ROWS.DAT"})
    unlink((dir + std::string(f)).c_str());
  rmdir(dir);
  if (narrow_mib < 0 || wide_mib < 0) {
    std::fprintf(stderr, "vlt-butil failed\n");
    return 1;
  }
  // What a load holds at its peak: the records (24 bytes each and 8 for the end of each),
  // their addresses (4 bytes each) and the file image written (26 bytes a slot), about 60 MiB,
  // and the program itself. The README gives the same figure.
  const double budget = 80;
  std::printf("%-44s %8.1f MiB  (target under %.0f: %s)\n", "load --csv, a million rows, peak",
              narrow_mib, budget, narrow_mib < budget ? "met" : "NOT MET");
  std::printf("%-44s %8.1f MiB  (target under %.1f: %s)\n",
              "the same with 100 more bytes a row, peak", wide_mib, narrow_mib + 8,
              wide_mib < narrow_mib + 8 ? "met" : "NOT MET");
  return 0;
}
