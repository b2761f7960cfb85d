// Building a data file's SQLite database in memory (see sqlite_export.h).
#include "tools/butil/sqlite_export.h"

#include <sqlite3.h>
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/btrieve/status.h"
#include "tools/butil/file_statistics.h"
#include "tools/butil/sqlite_columns.h"

namespace vorlent::butil {
namespace {

// Only this connection sees a memdb database whose name does not start with a slash.
constexpr char kDatabaseName[] = "vlt-butil-save";

// Makes an SQL identifier out of any heading by doubling the quotes inside it, so that a heading
// can't end the identifier early: a"b becomes "a""b".
std::string Quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// Returns false in every case, so that a caller can report and fail in one return statement. The
// reason is that of the connection's latest failed call: ask for it before any other call on `db`.
bool SqlFailed(sqlite3* db, const std::string& what, std::string* error) {
  *error = "the SQLite database: " + what + ": " + sqlite3_errmsg(db);
  return false;
}

bool Exec(sqlite3* db, const std::string& sql, std::string* error) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK ||
         SqlFailed(db, sql.substr(0, sql.find('(')), error);
}

// Owns one prepared statement. It must be gone before the connection is closed, which holds here
// because each one is local to a function that BuildSqliteDatabase calls while it owns the
// connection.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) {
    // A failed prepare shows as a null get(), which callers test before they bind; finalizing null
    // does nothing.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// An empty blob is still a blob, not the NULL that no bytes at all would bind.
int BindBlob(sqlite3_stmt* st, int n, std::string_view bytes) {
  if (bytes.empty()) return sqlite3_bind_zeroblob(st, n, 0);
  return sqlite3_bind_blob64(st, n, bytes.data(), bytes.size(), SQLITE_STATIC);
}

// Binds `v` to parameter `n`; text and blobs stay where they are until the step.
int Bind(sqlite3_stmt* st, int n, const SqlValue& v) {
  switch (v.kind) {
    case SqlValue::Kind::kInteger:
      return sqlite3_bind_int64(st, n, v.integer);
    case SqlValue::Kind::kReal:
      return sqlite3_bind_double(st, n, v.real);
    case SqlValue::Kind::kText:
      // An empty std::string still has a non-null data(), so empty text is bound as '' and not as
      // NULL.
      return sqlite3_bind_text64(st, n, v.text.data(), v.text.size(), SQLITE_STATIC, SQLITE_UTF8);
    case SqlValue::Kind::kBlob:
      return BindBlob(st, n, v.blob);
    case SqlValue::Kind::kNull:
      break;
  }
  return sqlite3_bind_null(st, n);
}

// The columns of the fields that are not skipped.
std::vector<size_t> UsedFields(const SqliteTable& table) {
  std::vector<size_t> used;
  for (size_t i = 0; i < table.fields.size(); ++i) {
    if (!table.fields[i].skip) used.push_back(i);
  }
  return used;
}

// `names` runs parallel to table.fields, skipped ones included, so both are indexed by the field's
// number and not by the column's. The columns come in UsedFields order, which the INSERT relies
// on, since it names no columns.
bool CreateTable(sqlite3* db, const SqliteTable& table, const std::vector<std::string>& names,
                 std::string* error) {
  std::string sql = "CREATE TABLE records(position INTEGER PRIMARY KEY";
  for (size_t i : UsedFields(table)) {
    sql += ", " + Quoted(names[i]) + " " + SqlTypeName(ColumnType(table.fields[i]));
  }
  sql += ", record BLOB NOT NULL)";
  return Exec(db, sql, error);
}

// Rows of the records table, read and typed on one thread while SQLite inserts the rows before
// them on another: the typing costs about as much as the inserting.
struct RowBatch {
  size_t first = 0, count = 0;
  std::string bytes;             // the records, one after another
  std::vector<size_t> ends;      // where each ends in `bytes`
  std::vector<SqlValue> values;  // count x columns; text and blobs point into `bytes`
  std::string error;             // a record that no longer reads
};

// Two batches exist at a time, so this bounds the rows held outside the database to 16384.
constexpr size_t kRowsPerBatch = 8192;

// Works in two passes: first it gathers the records' bytes, then it types their fields. It runs on
// the filler thread for all batches but the first, so it touches only its own batch and things
// nobody changes meanwhile, and leaves a failure in batch->error for InsertBatch to report.
void FillBatch(const btrieve::DataFile& file, const btrieve::KeyIndex* index,
               const SqliteTable& table, const std::vector<size_t>& used, const TextEncoding& utf8,
               size_t first, size_t total, RowBatch* batch) {
  batch->first = first;
  batch->count = std::min(kRowsPerBatch, total - first);
  batch->bytes.clear();
  batch->ends.clear();
  batch->error.clear();
  std::vector<uint8_t> data;
  for (size_t r = first; r < first + batch->count; ++r) {
    // `r` is the place in the order saved, `record` the file's own number from 0. With an index
    // they differ, and the error below names the record's number, counted from 1, not its
    // position.
    uint32_t record = index ? index->RecordAt(r) : static_cast<uint32_t>(r);
    if (file.Record(record, &data) != btrieve::status::kSuccess) {
      batch->error = "record " + std::to_string(record + 1) + " no longer reads";
      // Keeps just the rows read before the failure, so that `count` agrees with `ends`.
      batch->count = r - first;
      break;
    }
    batch->bytes.append(reinterpret_cast<const char*>(data.data()), data.size());
    batch->ends.push_back(batch->bytes.size());
  }
  // Only now that the records stay where they are may the values point into them.
  batch->values.resize(std::max(batch->values.size(), batch->count * used.size()));
  // Record r lies between the end before it and its own: with records of 100 and 80 bytes `ends`
  // is 100, 180, and the second starts at 100 and is 80 long. `values` is only ever grown, so a
  // batch used again keeps its strings' buffers; what lies past count x columns is left over and
  // not read.
  for (size_t r = 0; r < batch->count; ++r) {
    size_t begin = r == 0 ? 0 : batch->ends[r - 1];
    std::string_view bytes(batch->bytes.data() + begin, batch->ends[r] - begin);
    for (size_t c = 0; c < used.size(); ++c) {
      FieldValue(bytes, table.fields[used[c]], utf8, &batch->values[r * used.size() + c]);
    }
  }
}

// Inserts the rows that were read and only then reports the batch's own error, so an SQLite
// failure among them is reported first.
bool InsertBatch(sqlite3* db, sqlite3_stmt* st, const RowBatch& batch, size_t columns,
                 std::string* error) {
  for (size_t r = 0; r < batch.count; ++r) {
    size_t begin = r == 0 ? 0 : batch.ends[r - 1];
    std::string_view bytes(batch.bytes.data() + begin, batch.ends[r] - begin);
    // Parameter 1 is the position, counted from 1 over all batches; the fields follow from 2 on,
    // and the whole record comes last. With three fields the record is parameter 5.
    int rc = sqlite3_bind_int64(st, 1, static_cast<int64_t>(batch.first + r + 1));
    for (size_t c = 0; c < columns && rc == SQLITE_OK; ++c) {
      rc = Bind(st, static_cast<int>(c + 2), batch.values[r * columns + c]);
    }
    if (rc == SQLITE_OK) rc = BindBlob(st, static_cast<int>(columns + 2), bytes);
    if (rc != SQLITE_OK || sqlite3_step(st) != SQLITE_DONE) return SqlFailed(db, "INSERT", error);
    // A reset keeps the old bindings, which still point into the batch. That does no harm, as
    // every parameter is bound anew before the next step.
    sqlite3_reset(st);
  }
  if (batch.error.empty()) return true;
  *error = batch.error;
  return false;
}

bool InsertRecords(sqlite3* db, const btrieve::DataFile& file, const btrieve::KeyIndex* index,
                   const SqliteTable& table, std::string* error) {
  const std::vector<size_t> used = UsedFields(table);
  std::string sql = "INSERT INTO records VALUES(?";
  // One more than the fields, for the record: two fields give VALUES(?,?,?,?), the first being the
  // position.
  for (size_t i = 0; i <= used.size(); ++i) sql += ",?";
  Statement insert(db, sql + ")");
  if (insert.get() == nullptr) return SqlFailed(db, "INSERT", error);
  std::string why;
  // One converter serves both threads, though iconv keeps state in it. This works because only
  // FillBatch converts, and no two calls of it overlap.
  std::unique_ptr<TextEncoding> utf8 = TextEncoding::Open("UTF-8", &why);
  if (!utf8) {
    *error = why;
    return false;
  }
  const size_t total = index ? index->size() : file.RecordCount();
  RowBatch batches[2];
  if (total == 0) return true;
  FillBatch(file, index, table, used, *utf8, 0, total, &batches[0]);
  // The two batches swap roles each round: one is inserted while the other is filled with the rows
  // after it. For 20000 records, rows 0 to 8191 go in while 8192 to 16383 are read, then those
  // while the last 3616 are read, and the third round starts no thread. A batch with an error
  // starts none either, as the build ends with it.
  for (size_t first = 0, b = 0; first < total; first += kRowsPerBatch, b ^= 1) {
    const size_t next = first + kRowsPerBatch;
    std::thread filler;
    if (next < total && batches[b].error.empty()) {
      filler = std::thread(FillBatch, std::cref(file), index, std::cref(table), std::cref(used),
                           std::cref(*utf8), next, total, &batches[b ^ 1]);
    }
    bool ok = InsertBatch(db, insert.get(), batches[b], used.size(), error);
    // Join before looking at `ok`: the thread uses this function's locals, and destroying a
    // std::thread that is still joinable ends the program.
    if (filler.joinable()) filler.join();
    if (!ok) return false;
  }
  return true;
}

// An index for each key whose every segment is a column's field (at its offset and length),
// descending where the segment is.
bool CreateKeyIndexes(sqlite3* db, const btrieve::FileLayout& layout, const SqliteTable& table,
                      const std::vector<std::string>& names, std::string* error) {
  for (size_t k = 0; k < layout.keys.size(); ++k) {
    std::string columns;
    // A key with no segments gets no index, and neither does one with a single segment that
    // matches no column.
    bool covered = !layout.keys[k].segments.empty();
    for (const btrieve::KeySegment& s : layout.keys[k].segments) {
      size_t column = SIZE_MAX;
      for (size_t i : UsedFields(table)) {
        const CsvField& f = table.fields[i];
        // A field that takes the rest of the record has no fixed end to compare. Where two fields
        // lie over the same bytes the first is taken; the type is not compared.
        if (!f.rest && f.offset == s.offset && f.length == s.length) {
          column = i;
          break;
        }
      }
      if (column == SIZE_MAX) {
        covered = false;
        break;
      }
      if (!columns.empty()) columns += ", ";
      columns += Quoted(names[column]);
      if (s.flags & btrieve::key_flag::kDescending) columns += " DESC";
    }
    if (!covered) continue;
    std::string name = "key " + std::to_string(k);
    if (!Exec(db, "CREATE INDEX " + Quoted(name) + " ON records(" + columns + ")", error))
      return false;
  }
  return true;
}

// The `value` column has no declared type, so SQLite keeps integers and text each as they were
// bound. `saved` comes from the caller and stands beside the file's own figures.
bool InsertStatistics(sqlite3* db, const btrieve::DataFile& file, const SqliteTable& table,
                      size_t saved, std::string* error) {
  if (!Exec(db, "CREATE TABLE statistics(item TEXT NOT NULL, value)", error)) return false;
  Statement insert(db, "INSERT INTO statistics VALUES(?, ?)");
  if (insert.get() == nullptr) return SqlFailed(db, "INSERT", error);
  std::vector<Statistic> rows = FileStatistics(file);
  rows.push_back({"records saved", static_cast<int64_t>(saved)});
  rows.push_back({"order", table.order});
  // `rows` must not change from here on: the statement is bound to the strings inside it without a
  // copy.
  for (const Statistic& s : rows) {
    sqlite3_stmt* st = insert.get();
    sqlite3_bind_text64(st, 1, s.item.data(), s.item.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (const int64_t* n = std::get_if<int64_t>(&s.value)) {
      sqlite3_bind_int64(st, 2, *n);
    } else {
      const std::string& text = std::get<std::string>(s.value);
      sqlite3_bind_text64(st, 2, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    }
    if (sqlite3_step(st) != SQLITE_DONE) return SqlFailed(db, "INSERT", error);
    sqlite3_reset(st);
  }
  return true;
}

}  // namespace

// This also frees the memory that bytes() points into, so the span is good only as long as the
// image lives.
SqliteImage::~SqliteImage() {
  sqlite3_close(db_);
}

std::vector<std::string> ColumnNames(const SqliteTable& table) {
  std::string why;
  std::unique_ptr<TextEncoding> utf8 = TextEncoding::Open("UTF-8", &why);
  // The table's own two columns are taken from the start: a heading "Record" becomes "Record (2)".
  std::vector<std::string> taken = {"position", "record"}, names(table.fields.size());
  for (size_t i = 0; i < table.fields.size(); ++i) {
    std::string base;
    if (i < table.headings.size() && utf8) utf8->FromCodePage(table.headings[i], &base, &why);
    if (base.empty()) base = "field " + std::to_string(i + 1);
    std::string name = base;
    // Headings "Name", "name" and an empty one give "Name", "name (2)" and "field 3". Each
    // candidate is tried against all names taken, so a heading that is itself "name (2)" is
    // stepped over.
    for (int n = 2;; ++n) {
      bool used = false;
      for (const std::string& t : taken) used = used || strcasecmp(t.c_str(), name.c_str()) == 0;
      if (!used) break;
      name = base + " (" + std::to_string(n) + ")";
    }
    // A skipped field still gets a name, to keep the result parallel to the fields, but takes it
    // from nobody, as it has no column.
    if (!table.fields[i].skip) taken.push_back(name);
    names[i] = name;
  }
  return names;
}

bool BuildSqliteDatabase(const btrieve::DataFile& file, const btrieve::KeyIndex* index,
                         const SqliteTable& table, std::unique_ptr<SqliteImage>* image,
                         std::string* error) {
  sqlite3* db = nullptr;
  // One thread uses the connection: no locking of its own on every call.
  int rc =
      sqlite3_open_v2(kDatabaseName, &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, "memdb");
  // Owned before `rc` is looked at: a failed open can still hand back a connection that must be
  // closed.
  auto owner = std::make_unique<SqliteImage>(db);
  if (rc != SQLITE_OK) return SqlFailed(db, "open", error);
  // Past the in-memory database's default limit of 1 GiB, as far as memory goes.
  sqlite3_int64 limit = INT64_MAX;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_SIZE_LIMIT, &limit);
  // No journal: a failed build is thrown away whole. The index sorts stay in memory too.
  const std::vector<std::string> names = ColumnNames(table);
  const size_t saved = index ? index->size() : file.RecordCount();
  // The order matters: the journal and synchronous settings can't be changed inside a transaction,
  // so they precede BEGIN. The indexes come after the rows, so that each is built by one sort
  // instead of being kept up at every insert.
  if (!Exec(db, "PRAGMA journal_mode=OFF", error) || !Exec(db, "PRAGMA synchronous=OFF", error) ||
      !Exec(db, "PRAGMA temp_store=MEMORY", error) || !Exec(db, "BEGIN", error) ||
      !CreateTable(db, table, names, error) || !InsertRecords(db, file, index, table, error) ||
      !CreateKeyIndexes(db, file.layout, table, names, error) ||
      !InsertStatistics(db, file, table, saved, error) || !Exec(db, "COMMIT", error)) {
    return false;
  }
  sqlite3_int64 size = 0;
  // NOCOPY gives a pointer to the database's own memory, which spares a second copy of the whole
  // image. It must not be freed apart from the connection, and the database must not be changed
  // while the bytes are in use.
  unsigned char* bytes = sqlite3_serialize(db, "main", &size, SQLITE_SERIALIZE_NOCOPY);
  if (bytes == nullptr) return SqlFailed(db, "serialize", error);
  owner->bytes_ = std::span<const uint8_t>(bytes, static_cast<size_t>(size));
  *image = std::move(owner);
  return true;
}

}  // namespace vorlent::butil
