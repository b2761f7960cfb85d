// The record manager against SQLite on the same records: 1,000,000 records of 128 bytes with a
// 20-byte string key and a 4-byte integer key (VLT_BENCH_RECORDS sets another count). Then the
// record manager alone on 10,000,000 records of the same kind, each figure beside its 1M one
// (VLT_BENCH_LARGE_RECORDS sets another count; 0 leaves them out: their file takes about 1.3 GB
// of /tmp and the run about a minute more).
//
// Measured in one run, through the whole parameter-block path: the first Open (the indexes of
// both keys built) against SQLite's CREATE INDEX on both columns; Get Next against stepping a
// prepared statement over the string index; Get Greater or Equal against an indexed lookup;
// the first Open of a fresh process with the indexes in the cache file; and the bytes of index
// the file costs per record and key: the cache file's size, and what a fresh process holds
// after reading every record by both keys (its private memory, and the cache file's pages it
// maps; the data file's own pages are the page cache's and are shown apart). Then the same
// records in a data-compressed file against the plain one: the first Open and Get Next.
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_memory.h"
#include "bench/run_folder.h"
#include "platform/btrieve/bytes.h"
#include "platform/btrieve/file_writer.h"
#include "platform/btrieve/index_cache.h"
#include "platform/btrieve/single_user.h"
#include "platform/btrieve/status.h"
#include "platform/pc/simulated_pc.h"
#include "tests/btrieve/parameter_block.h"

namespace vorlent::btrieve {
namespace {

namespace fs = std::filesystem;
using bench::ProcessMemory;
using bench::ReadProcessMemory;

constexpr int kRecordLength = 128;
constexpr int kStringKey = 20;
constexpr int kKeys = 2;
// An index entry's goal: the key in its ordered form (for a string and an integer key, as wide
// as the key) and 8 bytes, here averaged over the two keys.
constexpr double kIndexBudget = ((kStringKey + 8) + (4 + 8)) / 2.0;
constexpr size_t kProbes = 200000;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

const char* Met(bool met) {
  return met ? "met" : "NOT met";
}

void RandomText(std::mt19937& rng, char* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = static_cast<char>('A' + rng() % 26);
}

void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

void Exec(sqlite3* db, const char* sql) {
  Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql);
}

size_t SizeFromEnvironment(const char* name, size_t otherwise) {
  const char* env = std::getenv(name);
  return env != nullptr && *env != '\0' ? std::strtoul(env, nullptr, 10) : otherwise;
}

// `n` records: a random string key, a random integer key, filler.
RecordList MakeRecords(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  RecordList records;
  records.reserve(n, n * kRecordLength);
  std::vector<char> r(kRecordLength);
  for (size_t i = 0; i < n; ++i) {
    RandomText(rng, r.data(), kStringKey);
    int32_t number = static_cast<int32_t>(rng());
    std::memcpy(&r[kStringKey], &number, 4);
    for (int b = 24; b < kRecordLength; ++b) r[b] = static_cast<char>(i + b);
    records.Add(r.data(), r.size());
  }
  return records;
}

FileLayout Layout(bool compressed) {
  FileLayout layout;
  layout.pageSize = 4096;
  layout.recordLength = kRecordLength;
  layout.compressed = compressed;
  KeySegment text;
  text.offset = 0;
  text.length = kStringKey;
  text.type = KeyType::kString;
  text.flags = key_flag::kDuplicates;
  KeySegment number = text;
  number.offset = kStringKey;
  number.length = 4;
  number.type = KeyType::kInteger;
  layout.keys.resize(kKeys);
  layout.keys[0].segments = {text};
  layout.keys[1].segments = {number};
  return layout;
}

bool WriteFile(const RecordList& records, bool compressed, const std::string& path) {
  std::vector<uint8_t> image;
  std::string error;
  if (!WriteDataFile(Layout(compressed), records, &image, &error) ||
      !SaveFileAtomically(path, image, &error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

// Files are opened as a user finds them, written a while before: a file read the moment it
// was written cannot be told from one changed again in the same tick of the file clock, and
// no cache may trust its times yet.
void LetSettle(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;
  auto changed = std::chrono::system_clock::time_point(
      std::chrono::seconds(st.st_ctim.tv_sec) + std::chrono::nanoseconds(st.st_ctim.tv_nsec));
  std::this_thread::sleep_until(changed + std::chrono::seconds(1));
}

// Get First, then Get Next by `key` to the end: the records read.
size_t Walk(ParameterBlockClient& c, int key) {
  size_t count = 0;
  for (int16_t s = c.Call(op::kGetFirst, key, kRecordLength); s == 0;
       s = c.Call(op::kGetNext, key, kRecordLength)) {
    ++count;
  }
  return count;
}

// A process's record manager, on its own simulated PC.
struct Client {
  std::unique_ptr<SimulatedPc> pc = std::make_unique<SimulatedPc>();
  std::unique_ptr<ParameterBlockClient> c;
  Client() {
    LoadSingleUserRecordManager(*pc);
    c = std::make_unique<ParameterBlockClient>(*pc);
  }
};

// What a fresh process reports (see FreshProcessMain).
struct FreshFigures {
  double open_ms = -1;
  bool from_cache_file = false;
  size_t walked = 0;
  long private_growth_kib = 0;  // over the Open and reading every record by both keys
  long index_mapped_kib = 0;    // the cache file's pages it maps
  long data_mapped_kib = 0;     // the data file's pages it maps
};

// Run as `bench_btrieve_vs_sqlite --open FILE`: a fresh process's first Open of FILE, then
// every record read by both keys; prints the figures of FreshFigures.
int FreshProcessMain(const char* path) {
  Client client;
  ProcessMemory before = ReadProcessMemory(::getpid());
  auto t0 = std::chrono::steady_clock::now();
  if (client.c->Open(path) != 0) return 1;
  double open_ms = Seconds(t0) * 1000;
  bool loaded = IndexCache::Process().IndexLoads() > 0;
  size_t walked = 0;
  for (int key = 0; key < kKeys; ++key) walked += Walk(*client.c, key);
  std::string data = fs::weakly_canonical(path).string();
  std::string cache = IndexCache::Process().store().folder();
  if (!cache.empty()) cache = fs::weakly_canonical(cache).string() + "/";
  ProcessMemory index = ReadProcessMemory(
      ::getpid(), [&](const std::string& p) { return !cache.empty() && p.rfind(cache, 0) == 0; });
  ProcessMemory file =
      ReadProcessMemory(::getpid(), [&](const std::string& p) { return p == data; });
  if (!before.read || !index.read) return 1;
  std::printf("%.3f %d %zu %ld %ld %ld\n", open_ms, loaded ? 1 : 0, walked,
              index.private_kib - before.private_kib, index.mapped_rss_kib, file.mapped_rss_kib);
  return 0;
}

bool RunFreshProcess(const std::string& path, FreshFigures* f) {
  int out[2];
  if (pipe(out) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    bench::UnblockEndingSignals();
    // Ended with this process, whatever ends it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl("/proc/self/exe", "bench_btrieve_vs_sqlite", "--open", path.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  close(out[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) return false;
  int loaded = 0;
  if (std::sscanf(text.c_str(), "%lf %d %zu %ld %ld %ld", &f->open_ms, &loaded, &f->walked,
                  &f->private_growth_kib, &f->index_mapped_kib, &f->data_mapped_kib) != 6) {
    return false;
  }
  f->from_cache_file = loaded != 0;
  return true;
}

// The record manager's figures for one file.
struct Figures {
  size_t records = 0;
  double first_open_ms = 0;
  double next_per_s = 0;
  double seek_per_s = 0;
  size_t found = 0;               // probes that found a record
  double cached_open_us = 0;      // Open and Close of the file kept open in the process
  uint64_t cache_file_bytes = 0;  // 0: no cache file
  FreshFigures fresh;

  double IndexOnDisk() const {
    return static_cast<double>(cache_file_bytes) / static_cast<double>(records) / kKeys;
  }
  // Everything the fresh process holds beyond the data file's own pages.
  double IndexHeld() const {
    return (fresh.private_growth_kib + fresh.index_mapped_kib) * 1024.0 /
           static_cast<double>(records) / kKeys;
  }
};

// Measures the file at `path` of `n` records, with the indexes built afresh; `wanted` holds the
// string keys looked for with Get Greater or Equal.
bool Measure(const std::string& path, size_t n, const std::vector<char>& wanted, Figures* f) {
  f->records = n;
  IndexCache::Process().Clear();
  std::error_code ignored;
  fs::remove_all(IndexCache::Process().store().folder(), ignored);
  LetSettle(path);
  Client client;
  ParameterBlockClient& c = *client.c;

  auto t0 = std::chrono::steady_clock::now();
  if (c.Open(path) != 0) return false;
  f->first_open_ms = Seconds(t0) * 1000;

  t0 = std::chrono::steady_clock::now();
  size_t walked = Walk(c, 0);
  f->next_per_s = static_cast<double>(walked) / Seconds(t0);
  if (walked != n) {
    std::fprintf(stderr, "%s: read %zu of %zu records\n", path.c_str(), walked, n);
    return false;
  }

  const size_t probes = wanted.size() / kStringKey;
  t0 = std::chrono::steady_clock::now();
  f->found = 0;
  for (size_t i = 0; i < probes; ++i) {
    std::memcpy(c.key(), &wanted[i * kStringKey], kStringKey);
    f->found += c.Call(op::kGetGreaterOrEqual, 0, kRecordLength) == 0;
  }
  f->seek_per_s = static_cast<double>(probes) / Seconds(t0);

  const int opens = 20000;
  c.Call(op::kClose, 0, 0);
  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < opens; ++i) {
    if (c.Open(path) != 0) return false;
    c.Call(op::kClose, 0, 0);
  }
  f->cached_open_us = Seconds(t0) * 1e6 / opens;

  std::string stored = IndexCache::Process().store().StoredFor(path);
  f->cache_file_bytes = stored.empty() ? 0 : fs::file_size(stored, ignored);
  // The fresh process is measured alone: this one lets go of the file first.
  IndexCache::Process().Clear();
  if (!RunFreshProcess(path, &f->fresh) || f->fresh.walked != n * kKeys) {
    std::fprintf(stderr, "%s: the fresh process's Open or reading failed\n", path.c_str());
    return false;
  }
  return true;
}

void Against(const char* what, double ours, double theirs, const char* unit, double need,
             bool higher_is_better) {
  double ratio = higher_is_better ? ours / theirs : theirs / ours;
  std::printf("%-40s %14.0f %14.0f %-6s %6.2fx  (goal at least %.2gx: %s)\n", what, ours, theirs,
              unit, ratio, need, Met(ratio >= need));
}

void IndexLines(const Figures& f) {
  if (f.cache_file_bytes > 0) {
    std::printf("%-40s %14.2f %14s %-6s          (goal at most %g: %s)\n",
                "index cache file, per record and key", f.IndexOnDisk(), "", "B", kIndexBudget,
                Met(f.IndexOnDisk() <= kIndexBudget));
  } else {
    std::printf("%-40s %14s %14s %-6s          (goal at most %g: NOT met)\n",
                "index cache file, per record and key", "none", "", "B", kIndexBudget);
  }
  std::printf("%-40s %14.2f %14s %-6s          (goal at most %g: %s)\n",
              "held for the index, per record and key", f.IndexHeld(), "", "B", kIndexBudget,
              Met(f.IndexHeld() <= kIndexBudget));
  std::printf(
      "  (a fresh process after reading every record by both keys: private memory +%.1f MiB, "
      "the cache file's pages mapped %.1f MiB; the data file's pages mapped, the page cache's: "
      "%.1f MiB)\n",
      f.fresh.private_growth_kib / 1024.0, f.fresh.index_mapped_kib / 1024.0,
      f.fresh.data_mapped_kib / 1024.0);
}

void FreshOpenLine(const Figures& f) {
  std::printf("%-40s %14.2f %14s %-6s          (goal under 5: %s)%s\n",
              "cached Open, in a fresh process", f.fresh.open_ms, "", "ms",
              Met(f.fresh.open_ms < 5 && f.fresh.from_cache_file),
              f.fresh.from_cache_file ? "" : "  indexes not from the cache file: built");
}

// SQLite's table of the same records, in memory.
sqlite3* FillSqlite(const RecordList& records) {
  sqlite3* db;
  Check(sqlite3_open(":memory:", &db), db, "open");
  Exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-1000000;");
  Exec(db, "CREATE TABLE t(s TEXT, i INTEGER, rec BLOB)");
  Exec(db, "BEGIN");
  sqlite3_stmt* insert;
  Check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?, ?)", -1, &insert, nullptr), db,
        "prepare");
  for (size_t i = 0; i < records.size(); ++i) {
    const char* p = reinterpret_cast<const char*>(records.data(i));
    int32_t v;
    std::memcpy(&v, p + kStringKey, 4);
    sqlite3_bind_text(insert, 1, p, kStringKey, SQLITE_STATIC);
    sqlite3_bind_int(insert, 2, v);
    sqlite3_bind_blob(insert, 3, p, kRecordLength, SQLITE_STATIC);
    Check(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");
  return db;
}

// SQLite's figures over the same records and probes.
struct SqliteFigures {
  double index_ms = 0, step_per_s = 0, seek_per_s = 0;
  size_t found = 0;
};

bool MeasureSqlite(sqlite3* db, size_t n, const std::vector<char>& wanted, SqliteFigures* f) {
  auto t0 = std::chrono::steady_clock::now();
  Exec(db, "CREATE INDEX ts ON t(s)");
  Exec(db, "CREATE INDEX ti ON t(i)");
  f->index_ms = Seconds(t0) * 1000;

  sqlite3_stmt* scan;
  Check(sqlite3_prepare_v2(db, "SELECT rec FROM t INDEXED BY ts ORDER BY s", -1, &scan, nullptr),
        db, "prepare scan");
  t0 = std::chrono::steady_clock::now();
  size_t stepped = 0, bytes = 0;
  while (sqlite3_step(scan) == SQLITE_ROW) {
    bytes += static_cast<size_t>(sqlite3_column_bytes(scan, 0));
    (void)sqlite3_column_blob(scan, 0);
    ++stepped;
  }
  f->step_per_s = static_cast<double>(stepped) / Seconds(t0);
  sqlite3_finalize(scan);
  if (stepped != n || bytes != n * kRecordLength) return false;

  sqlite3_stmt* seek;
  Check(sqlite3_prepare_v2(db, "SELECT rec FROM t INDEXED BY ts WHERE s >= ? ORDER BY s LIMIT 1",
                           -1, &seek, nullptr),
        db, "prepare seek");
  const size_t probes = wanted.size() / kStringKey;
  t0 = std::chrono::steady_clock::now();
  for (size_t i = 0; i < probes; ++i) {
    sqlite3_bind_text(seek, 1, &wanted[i * kStringKey], kStringKey, SQLITE_STATIC);
    if (sqlite3_step(seek) == SQLITE_ROW) {
      (void)sqlite3_column_blob(seek, 0);
      ++f->found;
    }
    sqlite3_reset(seek);
  }
  f->seek_per_s = static_cast<double>(probes) / Seconds(t0);
  sqlite3_finalize(seek);
  return true;
}

// The compressed file: its first Open pays for gathering every stored image from its
// fragments and decoding it before the indexes are built (here the records have no runs, the
// worst case: every image is one literal item), and each Get decodes its record from the file
// again.
bool CompareCompressed(const std::string& plain, const std::string& compressed, size_t n) {
  Client client;
  ParameterBlockClient& c = *client.c;
  auto first_open = [&](const std::string& file) {
    // Both built, not loaded from a cache file.
    IndexCache::Process().Clear();
    std::error_code ignored;
    fs::remove_all(IndexCache::Process().store().folder(), ignored);
    auto start = std::chrono::steady_clock::now();
    if (c.Open(file) != 0) return -1.0;
    return Seconds(start) * 1000;
  };
  auto walk = [&]() {
    auto start = std::chrono::steady_clock::now();
    size_t count = Walk(c, 0);
    return count == n ? static_cast<double>(count) / Seconds(start) : -1.0;
  };
  LetSettle(compressed);
  double plain_open = first_open(plain), plain_walk = walk();
  c.Call(op::kClose, 0, 0);
  double compressed_open = first_open(compressed), compressed_walk = walk();
  c.Call(op::kClose, 0, 0);
  if (plain_open < 0 || compressed_open < 0 || plain_walk < 0 || compressed_walk < 0) return false;
  std::printf("\n%-40s %14s %14s\n", "same records, data-compressed", "compressed", "plain");
  // A compressed Open may cost up to three plain ones, Get Next four fifths of the plain rate.
  Against("first Open (ms)", compressed_open, plain_open, "ms", 1.0 / 3, false);
  Against("Get Next (per s)", compressed_walk, plain_walk, "rec/s", 0.8, true);
  return true;
}

// The large file's figures beside the first file's: each operation may cost at most twice as
// much. A first Open's cost is taken per record (its work grows with the file), the others'
// per call.
void CompareLarge(const Figures& small, const Figures& large) {
  std::printf("\n%zu records of the same kind, beside the %zu above\n\n", large.records,
              small.records);
  std::printf("%-40s %14zu %14zu %-9s %s\n", "", small.records, large.records, "unit",
              "cost per operation, large/small");
  auto line = [](const char* what, double a, double b, const char* unit) {
    double ratio = b / a;
    std::printf("%-40s %14.2f %14.2f %-9s %6.2fx  (goal at most 2x: %s)\n", what, a, b, unit, ratio,
                Met(ratio <= 2));
  };
  line("first Open, per record", small.first_open_ms * 1e6 / small.records,
       large.first_open_ms * 1e6 / large.records, "ns");
  line("cached Open, in a fresh process", small.fresh.open_ms, large.fresh.open_ms, "ms");
  line("Get Next, per record", 1e9 / small.next_per_s, 1e9 / large.next_per_s, "ns");
  line("Get Greater or Equal, per lookup", 1e9 / small.seek_per_s, 1e9 / large.seek_per_s, "ns");
  std::printf("%-40s %14.0f %14.0f %-9s\n", "  (first Open, whole)", small.first_open_ms,
              large.first_open_ms, "ms");
  std::printf("%-40s %14.2f %14.2f %-9s\n", "  (Open and Close, file kept open)",
              small.cached_open_us, large.cached_open_us, "us");
  std::printf("\n%zu records:\n", large.records);
  FreshOpenLine(large);
  IndexLines(large);
}

int Main() {
  const size_t n = SizeFromEnvironment("VLT_BENCH_RECORDS", 1000000);
  const size_t large_n = SizeFromEnvironment("VLT_BENCH_LARGE_RECORDS", 10000000);
  if (n == 0) return 2;
  const std::string dir = bench::MakeRunFolder("vlt-bench");
  if (dir.empty()) return 1;
  // Index cache files go to the benchmark's own folder (the fresh processes inherit it),
  // never to the user's cache.
  setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
  unsetenv("VORLENT_INDEX_CACHE");

  std::mt19937 rng(42);
  std::vector<char> wanted(kProbes * kStringKey);
  for (size_t i = 0; i < kProbes; ++i) RandomText(rng, &wanted[i * kStringKey], kStringKey);

  const std::string path = dir + "/BENCH.DAT", compressed_path = dir + "/BENCHZ.DAT";
  sqlite3* db;
  {
    RecordList records = MakeRecords(n, 1);
    if (!WriteFile(records, false, path) || !WriteFile(records, true, compressed_path)) return 1;
    db = FillSqlite(records);
  }

  std::printf("%zu records of %d bytes, keys: %d-byte string, 4-byte integer\n\n", n, kRecordLength,
              kStringKey);
  std::printf("%-40s %14s %14s %-6s %7s\n", "", "record manager", "SQLite", "unit", "ratio");
  Figures ours;
  SqliteFigures theirs;
  if (!Measure(path, n, wanted, &ours) || !MeasureSqlite(db, n, wanted, &theirs)) return 1;
  sqlite3_close(db);
  if (ours.found != theirs.found) {
    std::fprintf(stderr, "found %zu, SQLite found %zu\n", ours.found, theirs.found);
    return 1;
  }
  Against("first Open / two CREATE INDEX", ours.first_open_ms, theirs.index_ms, "ms", 5, false);
  Against("Get Next / indexed step", ours.next_per_s, theirs.step_per_s, "rec/s", 10, true);
  Against("Get Greater or Equal / indexed lookup", ours.seek_per_s, theirs.seek_per_s, "ops/s", 5,
          true);
  FreshOpenLine(ours);
  IndexLines(ours);
  std::printf("%-40s %14.2f %14s %-6s          (the in-process cache layer; no goal)\n",
              "Open and Close, file kept open", ours.cached_open_us, "", "us");

  if (!CompareCompressed(path, compressed_path, n)) return 1;
  fs::remove(compressed_path);

  if (large_n > 0) {
    const std::string large_path = dir + "/LARGE.DAT";
    {
      RecordList records = MakeRecords(large_n, 2);
      if (!WriteFile(records, false, large_path)) return 1;
    }
    Figures large;
    if (!Measure(large_path, large_n, wanted, &large)) return 1;
    CompareLarge(ours, large);
  } else {
    std::printf("\nVLT_BENCH_LARGE_RECORDS=0: the large file's figures left out\n");
  }
  bench::RemoveRunFolder();
  return 0;
}

}  // namespace
}  // namespace vorlent::btrieve

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--open") == 0) {
    return vorlent::btrieve::FreshProcessMain(argv[2]);
  }
  return vorlent::btrieve::Main();
}
