// Every record of a data file as one table of a new SQLite database (`save --sqlite`), in the
// order saved: a column for each field (sqlite_columns.h), then the whole record as a BLOB, so
// that nothing is lost whatever the fields; an index on the columns of each key that the fields
// cover; the file's statistics in a second table. The database is built in memory and handed
// over as one image, which the caller writes as every other output is written (a new file,
// synced, linked in): SQLite itself writes no file, journal or temporary file anywhere.
//
//   records(position INTEGER PRIMARY KEY, <one column per field>, record BLOB NOT NULL)
//   statistics(item TEXT NOT NULL, value)
//
// `position` counts the records from 1 in the order saved. A column is named after its field's
// heading (a view's, or the field as written), made unique.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/btrieve/data_file.h"
#include "platform/btrieve/key_index.h"
#include "tools/butil/field_text.h"

struct sqlite3;

namespace vorlent::butil {

struct SqliteTable {
  std::vector<CsvField> fields;
  std::vector<std::string> headings;  // one per field, in CP437
  std::string order;                  // "key N" or "physical", for the statistics
};

// A built database, held until it is written.
class SqliteImage {
 public:
  explicit SqliteImage(sqlite3* db) : db_(db) {}
  ~SqliteImage();
  SqliteImage(const SqliteImage&) = delete;
  SqliteImage& operator=(const SqliteImage&) = delete;
  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  friend bool BuildSqliteDatabase(const btrieve::DataFile&, const btrieve::KeyIndex*,
                                  const SqliteTable&, std::unique_ptr<SqliteImage>*, std::string*);
  sqlite3* db_;
  std::span<const uint8_t> bytes_;
};

// The column names of `table`'s fields: each heading in UTF-8, or "field N" for an empty one;
// one already taken (as SQLite compares names, without regard to ASCII case) gets " (2)", ...
std::vector<std::string> ColumnNames(const SqliteTable& table);

// Builds the database of `file`'s records in the order of `index` (null: physical order).
// False, with `error` saying why (a record that no longer reads, SQLite out of memory).
bool BuildSqliteDatabase(const btrieve::DataFile& file, const btrieve::KeyIndex* index,
                         const SqliteTable& table, std::unique_ptr<SqliteImage>* image,
                         std::string* error);

}  // namespace vorlent::butil
