// save --sqlite, read back with SQLite: the record BLOBs are the records save writes, in the
// same order, for every sample file save reads; each field type gets the column type and
// value it should, or its bytes as a BLOB where the type has no exact value for them; a
// failed write leaves nothing behind.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/btrieve/data_file.h"
#include "platform/btrieve/file_writer.h"
#include "platform/btrieve/save_file.h"
#include "tests/btrieve/samples.h"
#include "tests/btrieve/temp_dir.h"
#include "tests/butil/butil_program.h"

namespace vorlent::btrieve {
namespace {

// A database opened read-only, and the rows of a query as text: each column as SQLite's
// quote() gives it (NULL, 12, 1.5, 'text', X'00FF').
class Database {
 public:
  explicit Database(const std::string& path) {
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK)
        << path;
  }
  ~Database() { sqlite3_close(db_); }

  std::vector<std::vector<std::string>> Rows(const std::string& sql) const {
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK)
        << sql << ": " << sqlite3_errmsg(db_);
    while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        const void* p = sqlite3_column_blob(st, c);
        row.emplace_back(static_cast<const char*>(p), p ? sqlite3_column_bytes(st, c) : 0);
      }
      rows.push_back(row);
    }
    sqlite3_finalize(st);
    return rows;
  }
  std::string One(const std::string& sql) const {
    auto rows = Rows(sql);
    return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "(" + sql + ": no one value)";
  }

 private:
  sqlite3* db_ = nullptr;
};

// Fields for the segments of key 0, at their types: the columns its index covers.
std::vector<std::string> KeyFields(const DataFile& file) {
  std::vector<std::string> args;
  if (file.layout.keys.empty()) return args;
  for (const KeySegment& s : file.layout.keys[0].segments) {
    KeyType type = s.type == KeyType::kOldBinary ? KeyType::kUnsignedBinary : s.type;
    if (type == KeyType::kUnsignedBinary && s.length > 8) type = KeyType::kOldBinary;
    args.push_back("--field");
    args.push_back(std::to_string(s.offset) + ":" + std::to_string(s.length) + ":" +
                   KeyTypeName(type));
  }
  return args;
}

TEST(SqliteExport, EverySampleFileGivesTheRecordsSaveWritesInTheSameOrder) {
  REQUIRE_SAMPLES();
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(SamplesDir())) {
    std::string name = entry.path().filename().string(), path = entry.path().string();
    if (name == "FACTS.md") continue;
    SCOPED_TRACE(name);
    TempDir dir;
    Result save = Butil(dir, {"save", path, dir.File("out.seq")});
    Result plain = Butil(dir, {"save", path, dir.File("plain.db"), "--sqlite"});
    // What save refuses (a file an owner name protects, say), --sqlite refuses alike.
    ASSERT_EQ(plain.status, save.status) << plain.err;
    EXPECT_EQ(plain.err, save.err);
    if (save.status != 0) {
      EXPECT_EQ(Listing(dir), std::vector<std::string>()) << "nothing written";
      continue;
    }
    std::vector<std::string> want = Records(ReadAll(dir.File("out.seq")));
    DataFile file;
    auto image = std::make_shared<std::string>(ReadAll(path));
    file.imageOwner = image;
    ASSERT_EQ(
        ReadDataFile(Bytes(reinterpret_cast<const uint8_t*>(image->data()), image->size()), &file),
        0);
    // Without fields and with a column for each segment of key 0.
    std::vector<std::string> typed = {"save", path, dir.File("typed.db"), "--sqlite"};
    std::vector<std::string> fields = KeyFields(file);
    typed.insert(typed.end(), fields.begin(), fields.end());
    Result with_fields = Butil(dir, typed);
    ASSERT_EQ(with_fields.status, 0) << with_fields.err;
    for (const char* db_name : {"plain.db", "typed.db"}) {
      Database db(dir.File(db_name));
      std::vector<std::string> got;
      for (const auto& row : db.Rows("SELECT record FROM records ORDER BY position"))
        got.push_back(row[0]);
      EXPECT_EQ(got.size(), want.size()) << db_name;
      EXPECT_TRUE(got == want) << db_name << ": the records differ from save's";
      EXPECT_EQ(db.One("SELECT count(*) = max(position) FROM records"),
                got.empty() ? "" : std::string("1"));
      EXPECT_EQ(db.One("SELECT quote(value) FROM statistics WHERE item = 'records saved'"),
                std::to_string(want.size()));
      EXPECT_EQ(db.One("SELECT quote(value) FROM statistics WHERE item = 'keys'"),
                std::to_string(file.layout.keys.size()));
    }
    Database db(dir.File("typed.db"));
    EXPECT_EQ(db.One("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'key 0'"),
              file.layout.keys.empty() ? "0" : "1");
    // Nothing but the outputs beside them: no journal, no temporary file.
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"out.seq", "plain.db", "typed.db"}));
    ++compared;
  }
  EXPECT_GE(compared, 10);
}

// One record of the bytes given, in a file without keys; zero bytes after a record shorter
// than the shortest record length.
std::string FileOfOneRecord(const TempDir& dir, std::string* record) {
  if (record->size() < 4) record->resize(4, '\0');
  FileLayout layout;
  layout.pageSize = 4096;
  layout.recordLength = static_cast<uint16_t>(record->size());
  RecordList records;
  records.Add(reinterpret_cast<const uint8_t*>(record->data()), record->size());
  std::vector<uint8_t> image;
  std::string error, path = dir.File("ONE.DAT");
  EXPECT_TRUE(WriteDataFile(layout, records, &image, &error)) << error;
  EXPECT_TRUE(SaveFileAtomically(path, image, &error)) << error;
  return path;
}

std::string Raw(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

template <typename T>
std::string BytesOf(T v) {
  return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

TEST(SqliteExport, EachTypeGetsItsColumnTypeOrItsBytesAsABlob) {
  struct Case {
    const char* field;
    std::string record;
    const char* declared;
    const char* value;  // as quote() writes it
  } cases[] = {
      {"0:2:integer", BytesOf<int16_t>(-2), "INTEGER", "-2"},
      {"0:8:integer", BytesOf<int64_t>(INT64_MIN), "INTEGER", "-9223372036854775808"},
      {"0:4:autoinc", BytesOf<int32_t>(7), "INTEGER", "7"},
      {"0:8:unsigned", BytesOf<uint64_t>(INT64_MAX), "INTEGER", "9223372036854775807"},
      // Beyond the signed 64-bit range: SQLite would make it a REAL, losing digits.
      {"0:8:unsigned", BytesOf<uint64_t>(UINT64_MAX), "INTEGER", "X'FFFFFFFFFFFFFFFF'"},
      {"0:1:logical", Raw({1}), "INTEGER", "1"},
      {"0:2:logical", Raw({2, 0}), "INTEGER", "X'0200'"},
      {"0:4:float", BytesOf<float>(0.1f), "REAL", "0.1"},
      {"0:8:float", BytesOf<double>(-2.5), "REAL", "-2.5"},
      // SQLite keeps -0.0 as 0.0; a NaN it would make NULL.
      {"0:8:float", BytesOf<double>(-0.0), "REAL", "X'0000000000000080'"},
      {"0:4:float", Raw({0, 0, 0xC0, 0x7F}), "REAL", "X'0000C07F'"},
      {"0:4:bfloat", Raw({0, 0, 0x40, 0x81}), "REAL", "1.5"},
      // 56 bits of mantissa: more than a double holds.
      {"0:8:bfloat", Raw({1, 0, 0, 0, 0, 0, 0x40, 0x81}), "REAL", "X'0100000000004081'"},
      {"0:4:date", Raw({31, 12, 0xD0, 0x07}), "TEXT", "'2000-12-31'"},
      {"0:4:date", Raw({0, 0, 0, 0}), "TEXT", "NULL"},
      {"0:4:date", Raw({1, 13, 0xD0, 0x07}), "TEXT", "X'010DD007'"},
      {"0:4:time", Raw({50, 30, 15, 10}), "TEXT", "'10:15:30.50'"},
      {"0:3:money", Raw({0x12, 0x34, 0x5F}), "TEXT", "'123.45'"},
      {"0:2:decimal", Raw({0x01, 0x2D}), "TEXT", "'-12'"},
      {"0:2:decimal", Raw({0x0A, 0x2F}), "TEXT", "X'0A2F'"},
      {"0:4:numeric", "012}", "TEXT", "'-120'"},
      {"0:5:string", "abc  ", "TEXT", "'abc'"},
      {"0:3:string", Raw({0x84, 0xE1, ' '}), "TEXT", "'\xC3\xA4\xC3\x9F'"},  // ä ß
      {"0:4:zstring", Raw({'a', 'b', 0, 0}), "TEXT", "'ab'"},
      // Text holding a NUL, which SQLite's text functions take for its end.
      {"0:4:zstring", Raw({'a', 0, 'b', 0}), "TEXT", "X'61006200'"},
      {"0:4:lstring", Raw({3, 'x', 'y', 'z'}), "TEXT", "'xyz'"},
      {"0:4:binary", Raw({1, 0, 2, 0}), "BLOB", "X'01000200'"},
      {"0:*:string", "hi there", "TEXT", "'hi there'"},
      {"0:*:binary", "ok!!", "BLOB", "X'6F6B2121'"},
      // A field beyond the record's end has no value.
      {"2:4:integer", "abcd", "INTEGER", "NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    TempDir dir;
    std::string record = c.record;
    std::string file = FileOfOneRecord(dir, &record);
    Result r = Butil(dir, {"save", file, dir.File("out.db"), "--sqlite", "--field", c.field});
    ASSERT_EQ(r.status, 0) << r.err;
    Database db(dir.File("out.db"));
    EXPECT_EQ(db.One("SELECT type FROM pragma_table_info('records') WHERE cid = 1"), c.declared);
    EXPECT_EQ(db.One(std::string("SELECT quote(\"") + c.field + "\") FROM records"), c.value);
    EXPECT_EQ(db.One("SELECT record FROM records"), record);
  }
}

TEST(SqliteExport, TheKeysOrderItsDescendingIndexAndTheStatistics) {
  TempDir dir;
  std::string file = dir.File("T.DAT");
  ASSERT_EQ(
      Butil(dir, {"create", file, "-r", "12", "-k", "0:4:integer", "-k", "4:8:string:dup,desc"})
          .status,
      0);
  ASSERT_EQ(Butil(dir, {"load", file, "-"},
                  Sequential({Raw({2, 0, 0, 0}) + "bravo   ", Raw({1, 0, 0, 0}) + "alpha   "}))
                .status,
            0);
  // Key 1's order, its column descending; a skipped field makes no column.
  Result r = Butil(dir, {"save", file, dir.File("out.db"), "--sqlite", "--key", "1", "--field",
                         "0:4:integer", "--field", "4:8:string", "--field", "skip"});
  ASSERT_EQ(r.status, 0) << r.err;
  Database db(dir.File("out.db"));
  EXPECT_EQ(db.Rows("SELECT \"4:8:string\", \"0:4:integer\" FROM records ORDER BY position"),
            (std::vector<std::vector<std::string>>{{"bravo", "2"}, {"alpha", "1"}}));
  EXPECT_EQ(db.One("SELECT sql FROM sqlite_master WHERE name = 'key 1'"),
            "CREATE INDEX \"key 1\" ON records(\"4:8:string\" DESC)");
  EXPECT_EQ(db.One("SELECT value FROM statistics WHERE item = 'order'"), "key 1");
  EXPECT_EQ(db.One("SELECT value FROM statistics WHERE item = 'key 1 segment 1'"),
            "offset 4, length 8, string, flags 0x0141");
  EXPECT_EQ(db.One("SELECT group_concat(name, '|') FROM pragma_table_info('records')"),
            "position|0:4:integer|4:8:string|record");
}

// A view gives the columns, their names and the order; a heading that names another column
// already is made unique.
TEST(SqliteExport, AViewGivesTheColumnsTheirNamesAndTheOrder) {
  TempDir dir;
  std::string file = dir.File("T.DAT");
  ASSERT_EQ(
      Butil(dir, {"create", file, "-r", "12", "-k", "0:4:integer", "-k", "4:8:string:dup"}).status,
      0);
  ASSERT_EQ(Butil(dir, {"load", file, "-"},
                  Sequential({Raw({1, 0, 0, 0}) + "bravo   ", Raw({2, 0, 0, 0}) + "alpha   "}))
                .status,
            0);
  Result dsc = Butil(dir, {"dsc", file});
  ASSERT_EQ(dsc.status, 0) << dsc.err;
  std::string text = dsc.out;
  size_t heading = text.find("\"Key 1\"");
  ASSERT_NE(heading, std::string::npos) << text;
  text.replace(heading, 7, "\"RECORD\"");
  WriteAll(dir.File("VLT.DSC"), text);
  Result r = Butil(dir, {"save", file, dir.File("out.db"), "--sqlite", "--view", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  Database db(dir.File("out.db"));
  EXPECT_EQ(db.One("SELECT group_concat(name, '|') FROM pragma_table_info('records')"),
            "position|RECORD (2)|record");
  // The view browses by key 1.
  EXPECT_EQ(db.Rows("SELECT \"RECORD (2)\" FROM records ORDER BY position"),
            (std::vector<std::vector<std::string>>{{"alpha"}, {"bravo"}}));
  EXPECT_EQ(db.One("SELECT count(*) FROM sqlite_master WHERE name = 'key 1'"), "1");
}

TEST(SqliteExport, AnExistingFileStaysUnlessForced) {
  TempDir dir;
  std::string file = dir.File("T.DAT"), out = dir.File("out.db");
  ASSERT_EQ(Butil(dir, {"create", file, "-r", "4", "-k", "0:4:integer"}).status, 0);
  WriteAll(out, "someone's database");
  Result r = Butil(dir, {"save", file, out, "--sqlite"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vlt-butil: " + out + " exists; nothing written (--force replaces it)\n");
  EXPECT_EQ(ReadAll(out), "someone's database");
  r = Butil(dir, {"save", file, out, "--sqlite", "--force"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadAll(out).substr(0, 16), std::string("SQLite format 3\0", 16));
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"T.DAT", "out.db"}));
}

// Past a file-size limit the write fails: the old file stays, nothing is left beside it.
TEST(SqliteExport, AFailedWriteLeavesNothingBehind) {
  TempDir dir;
  std::string file = dir.File("T.DAT"), out = dir.File("out.db");
  ASSERT_EQ(Butil(dir, {"create", file, "-r", "200", "-k", "0:4:integer"}).status, 0);
  std::vector<std::string> records;
  for (int i = 0; i < 200; ++i) records.push_back(BytesOf<int32_t>(i) + std::string(196, 'x'));
  ASSERT_EQ(Butil(dir, {"load", file, "-"}, Sequential(records)).status, 0);
  WriteAll(out, "old");
  struct rlimit before;
  getrlimit(RLIMIT_FSIZE, &before);
  struct rlimit limited = before;
  limited.rlim_cur = 16384;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  Result r = Butil(dir, {"save", file, out, "--sqlite", "--force"});
  setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(std::strerror(EFBIG)), std::string::npos) << r.err;
  EXPECT_EQ(ReadAll(out), "old");
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"T.DAT", "out.db"}));
  if (geteuid() != 0) {
    // A folder this user may not write in: refused before anything is made.
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    r = Butil(dir, {"save", file, dir.File("new.db"), "--sqlite"});
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"T.DAT", "out.db"}));
  }
}

TEST(SqliteExport, CsvOnlyOptionsAreCommandLineFaults) {
  TempDir dir;
  for (const std::vector<std::string>& extra :
       std::vector<std::vector<std::string>>{{"--csv", "--field", "0:4:integer"},
                                             {"--header"},
                                             {"--encoding", "UTF-8"},
                                             {"--delimiter", ";"},
                                             {"--dsc", "X.DSC"},
                                             {"--view", "1", "--field", "0:4:integer"}}) {
    std::vector<std::string> args = {"save", dir.File("T.DAT"), dir.File("out.db"), "--sqlite"};
    args.insert(args.end(), extra.begin(), extra.end());
    Result r = Butil(dir, args);
    EXPECT_EQ(r.status, 2) << extra[0] << ": " << r.err;
  }
}

}  // namespace
}  // namespace vorlent::btrieve
