// The record manager against SQLite on the same records: 1,000,000 records of 128 bytes with a
// 20-byte string key and a 4-byte integer key (VLT_BENCH_RECORDS sets another count).
// Measured in one run: the first Open (reading the file and building both indexes) against
// CREATE INDEX on both columns; Get Next through the whole parameter-block path against
// stepping a prepared statement over the string index; Get Greater or Equal against an indexed
// lookup; a cached Open; and the indexes' memory. Then the same records in a data-compressed
// file against the plain one: the first Open and Get Next.
#include <sqlite3.h>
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
#include <vector>

#include "platform/btrieve/bytes.h"
#include "platform/btrieve/file_writer.h"
#include "platform/btrieve/index_cache.h"
#include "platform/btrieve/single_user.h"
#include "platform/btrieve/status.h"
#include "platform/pc/simulated_pc.h"
#include "tests/btrieve/parameter_block.h"

namespace vorlent::btrieve {
namespace {

constexpr int kRecordLength = 128;
constexpr int kStringKey = 20;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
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

void Report(const char* what, double ours, double theirs, const char* unit, double need,
            bool higher_is_better) {
  double ratio = higher_is_better ? ours / theirs : theirs / ours;
  std::printf("%-34s %14.0f %14.0f %-8s %6.2fx  (target %.2gx: %s)\n", what, ours, theirs, unit,
              ratio, need, ratio >= need ? "met" : "NOT MET");
}

// Run as `bench_btrieve_vs_sqlite --open FILE`: opens FILE once and prints the milliseconds.
int OpenOnce(const char* path) {
  std::shared_ptr<const OpenedFile> opened;
  std::string note;
  auto t0 = std::chrono::steady_clock::now();
  if (IndexCache::Process().Open(path, &opened, &note) != 0) {
    std::fprintf(stderr, "%s: %s\n", path, note.c_str());
    return 1;
  }
  std::printf("%.3f\n", Seconds(t0) * 1000);
  return 0;
}

// The milliseconds a new process of this program takes for its first Open of `path`, or -1.
double FreshProcessOpen(const std::string& path) {
  int out[2];
  if (pipe(out) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl("/proc/self/exe", "bench_btrieve_vs_sqlite", "--open", path.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char text[64] = {};
  ssize_t got = read(out[0], text, sizeof text - 1);
  close(out[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (got <= 0 || !WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) return -1;
  return std::strtod(text, nullptr);
}

int Main() {
  size_t n = 1000000;
  if (const char* env = std::getenv("VLT_BENCH_RECORDS")) n = std::strtoul(env, nullptr, 10);
  std::mt19937 rng(42);

  // The records, a data file holding them, and an SQLite table holding them.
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
  FileLayout layout;
  layout.pageSize = 4096;
  layout.recordLength = kRecordLength;
  KeySegment text;
  text.offset = 0;
  text.length = kStringKey;
  text.type = KeyType::kString;
  text.flags = key_flag::kDuplicates;
  KeySegment number = text;
  number.offset = kStringKey;
  number.length = 4;
  number.type = KeyType::kInteger;
  layout.keys.resize(2);
  layout.keys[0].segments = {text};
  layout.keys[1].segments = {number};
  std::vector<uint8_t> image;
  std::string error;
  char dir[] = "/tmp/vlt-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  // Index cache files go to the benchmark's own folder (the fresh process below inherits it),
  // never to the user's cache.
  const std::string cache_dir = std::string(dir) + "/cache";
  setenv("XDG_CACHE_HOME", cache_dir.c_str(), 1);
  std::string path = std::string(dir) + "/BENCH.DAT";
  if (!WriteDataFile(layout, records, &image, &error) || !SaveFileAtomically(path, image, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  layout.compressed = true;
  std::string compressed_path = std::string(dir) + "/BENCHZ.DAT";
  if (!WriteDataFile(layout, records, &image, &error) ||
      !SaveFileAtomically(compressed_path, image, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  image = {};

  sqlite3* db;
  Check(sqlite3_open(":memory:", &db), db, "open");
  Exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-1000000;");
  Exec(db, "CREATE TABLE t(s TEXT, i INTEGER, rec BLOB)");
  Exec(db, "BEGIN");
  sqlite3_stmt* insert;
  Check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?, ?)", -1, &insert, nullptr), db,
        "prepare");
  for (size_t i = 0; i < n; ++i) {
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

  std::printf("%zu records of %d bytes, keys: %d-byte string, 4-byte integer\n\n", n, kRecordLength,
              kStringKey);
  std::printf("%-34s %14s %14s %-8s %7s\n", "", "record manager", "SQLite", "unit", "ratio");

  // First Open: the file is read and both indexes built; against CREATE INDEX on both.
  auto pc = std::make_unique<SimulatedPc>();
  LoadSingleUserRecordManager(*pc);
  ParameterBlockClient c(*pc);
  IndexCache::Process().Clear();
  std::memset(c.key(), 0, 255);
  std::memcpy(c.key(), path.c_str(), path.size());
  auto t0 = std::chrono::steady_clock::now();
  if (c.Call(op::kOpen, 0, 0) != 0) return 1;
  double open_ms = Seconds(t0) * 1000;
  t0 = std::chrono::steady_clock::now();
  Exec(db, "CREATE INDEX ts ON t(s)");
  Exec(db, "CREATE INDEX ti ON t(i)");
  double index_ms = Seconds(t0) * 1000;
  Report("first open / CREATE INDEX (ms)", open_ms, index_ms, "ms", 5, false);

  // Get Next over the string key, every record.
  t0 = std::chrono::steady_clock::now();
  size_t walked = 0;
  for (int16_t s = c.Call(op::kGetFirst, 0, kRecordLength); s == 0;
       s = c.Call(op::kGetNext, 0, kRecordLength)) {
    ++walked;
  }
  double ours_step = walked / Seconds(t0);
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
  double their_step = stepped / Seconds(t0);
  sqlite3_finalize(scan);
  if (walked != n || stepped != n || bytes != n * kRecordLength) {
    std::fprintf(stderr, "walked %zu, stepped %zu\n", walked, stepped);
    return 1;
  }
  Report("Get Next / indexed step (per s)", ours_step, their_step, "rec/s", 10, true);

  // Get Greater or Equal for random values of the string key.
  const size_t probes = std::min<size_t>(n, 200000);
  std::vector<char> wanted(probes * kStringKey);
  for (size_t i = 0; i < probes; ++i) RandomText(rng, &wanted[i * kStringKey], kStringKey);
  t0 = std::chrono::steady_clock::now();
  size_t found = 0;
  for (size_t i = 0; i < probes; ++i) {
    std::memcpy(c.key(), &wanted[i * kStringKey], kStringKey);
    found += c.Call(op::kGetGreaterOrEqual, 0, kRecordLength) == 0;
  }
  double ours_seek = probes / Seconds(t0);
  sqlite3_stmt* seek;
  Check(sqlite3_prepare_v2(db, "SELECT rec FROM t INDEXED BY ts WHERE s >= ? ORDER BY s LIMIT 1",
                           -1, &seek, nullptr),
        db, "prepare seek");
  t0 = std::chrono::steady_clock::now();
  size_t their_found = 0;
  for (size_t i = 0; i < probes; ++i) {
    sqlite3_bind_text(seek, 1, &wanted[i * kStringKey], kStringKey, SQLITE_STATIC);
    if (sqlite3_step(seek) == SQLITE_ROW) {
      (void)sqlite3_column_blob(seek, 0);
      ++their_found;
    }
    sqlite3_reset(seek);
  }
  double their_seek = probes / Seconds(t0);
  sqlite3_finalize(seek);
  if (found != their_found) {
    std::fprintf(stderr, "found %zu, SQLite found %zu\n", found, their_found);
    return 1;
  }
  Report("Get Greater or Equal / lookup (per s)", ours_seek, their_seek, "ops/s", 5, true);

  // Cached Open (and Close) of the unchanged file.
  const int opens = 20000;
  c.Call(op::kClose, 0, 0);
  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < opens; ++i) {
    std::memcpy(c.key(), path.c_str(), path.size() + 1);
    if (c.Call(op::kOpen, 0, 0) != 0) return 1;
    c.Call(op::kClose, 0, 0);
  }
  double cached_us = Seconds(t0) * 1e6 / opens;
  std::printf("%-34s %14.2f %14s %-8s         (target under 50: %s)\n", "cached open and close",
              cached_us, "", "us", cached_us < 50 ? "met" : "NOT MET");

  // What the process holds for the open file, records included, per record and key, against
  // the ordered key width + 8 bytes of an index entry: only an index over records left in
  // the file can meet it.
  std::shared_ptr<const OpenedFile> opened;
  std::string note;
  if (IndexCache::Process().Open(path.c_str(), &opened, &note) != 0) return 1;
  double budget = 0;
  for (const KeyIndex& index : opened->indexes) budget += index.order().width() + 8.0;
  budget /= static_cast<double>(opened->indexes.size());
  double held = static_cast<double>(opened->MemoryBytes()) / n / opened->indexes.size();
  std::printf("held for the file (B/record/key)    %14.2f %14s %-8s         (target %.0f: %s)\n",
              held, "", "B", budget, held <= budget ? "met" : "NOT MET");
  opened.reset();

  // A second process's first Open of the same file, the file's pages in the page cache.
  double fresh_ms = FreshProcessOpen(path);
  if (fresh_ms < 0) return 1;
  std::printf("first open in a fresh process (ms)  %14.2f %14s %-8s         (target under 5: %s)\n",
              fresh_ms, "", "ms", fresh_ms < 5 ? "met" : "NOT MET");

  // The compressed file: its records are decoded at the first Open and held decoded, so the
  // Open pays for gathering every stored image from its fragments and decoding it (here the
  // records have no runs, the worst case: every image is one literal item), while Get Next,
  // over records of one decoded length as here and in most real compressed files, runs the
  // same path as on the plain file.
  c.Call(op::kClose, 0, 0);
  std::printf("\n%-34s %14s %14s\n", "same records, data-compressed", "compressed", "plain");
  auto first_open = [&](const std::string& file) {
    // Both built, not loaded from a cache file.
    IndexCache::Process().Clear();
    std::error_code ignored;
    std::filesystem::remove_all(cache_dir, ignored);
    std::memset(c.key(), 0, 255);
    std::memcpy(c.key(), file.c_str(), file.size());
    auto start = std::chrono::steady_clock::now();
    if (c.Call(op::kOpen, 0, 0) != 0) return -1.0;
    return Seconds(start) * 1000;
  };
  auto walk = [&]() {
    auto start = std::chrono::steady_clock::now();
    size_t count = 0;
    for (int16_t st = c.Call(op::kGetFirst, 0, kRecordLength); st == 0;
         st = c.Call(op::kGetNext, 0, kRecordLength)) {
      ++count;
    }
    return count == n ? count / Seconds(start) : -1.0;
  };
  double plain_open = first_open(path), plain_walk = walk();
  c.Call(op::kClose, 0, 0);
  double compressed_open = first_open(compressed_path), compressed_walk = walk();
  c.Call(op::kClose, 0, 0);
  if (plain_open < 0 || compressed_open < 0 || plain_walk < 0 || compressed_walk < 0) return 1;
  // A compressed Open may cost up to three plain ones; Get Next must not notice at all.
  Report("first open (ms)", compressed_open, plain_open, "ms", 1.0 / 3, false);
  Report("Get Next (per s)", compressed_walk, plain_walk, "rec/s", 0.8, true);
  unlink(compressed_path.c_str());

  sqlite3_close(db);
  unlink(path.c_str());
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}

}  // namespace
}  // namespace vorlent::btrieve

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--open") == 0) return vorlent::btrieve::OpenOnce(argv[2]);
  return vorlent::btrieve::Main();
}
