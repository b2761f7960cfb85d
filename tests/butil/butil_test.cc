// vlt-butil run as a program: its commands, its messages and exit statuses, and the files it
// writes read back by the record manager's reader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "tests/btrieve/cached_bytes.h"
#include "tests/btrieve/samples.h"
#include "tests/btrieve/temp_dir.h"
#include "tests/butil/butil_program.h"

namespace vorlent::btrieve {
namespace {

TEST(Butil, HelpSaysWhatTheFilesLeaveOut) {
  TempDir dir;
  Result r = Butil(dir, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("WITHOUT Btrieve's own index pages"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

// Status 2 stands for a command line that is refused, as against status 1 for a command that was
// understood but failed on its data. Nothing may reach standard output in these cases, because a
// caller could be piping it into a file.
TEST(Butil, BadCommandLinesExitWithStatus2AndAMessage) {
  TempDir dir;
  std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"create", dir.File("A.DAT")},  // no record length
      {"create", dir.File("A.DAT"), "--record-length", "10", "--key", "0:4:wrongtype"},
      {"create", dir.File("A.DAT"), "--record-length", "10", "--page-size", "100"},
      {"create", dir.File("A.DAT"), "--record-length", "10", "--key", "0:4:string:acs=NONE"},
      {"save", dir.File("A.DAT")},
  };
  for (const auto& args : cases) {
    Result r = Butil(dir, args);
    // The first case has no arguments at all, so args[0] may be used only after this check.
    EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
    EXPECT_NE(r.err.find("vlt-butil: "), std::string::npos);
    EXPECT_EQ(r.out, "");
  }
  // Butil has already deleted its scratch files, so an empty listing shows that none of the
  // refused create commands left an A.DAT behind.
  EXPECT_EQ(Listing(dir), std::vector<std::string>{});
}

// An input that is a directory or is missing is a message naming it, for every command that
// reads one; never an abort.
TEST(Butil, InputsThatCannotBeReadAreNamedInTheMessage) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("FOLDER"));
  // A.DAT has to be a good data file, because the load and save cases below name it first and must
  // fail on their second input, not on this one.
  ASSERT_EQ(Butil(dir, {"create", dir.File("A.DAT"), "-r", "10", "-k", "0:4:string"}).status, 0);
  const std::string folder = dir.File("FOLDER"), missing = dir.File("MISSING");
  struct Case {
    std::vector<std::string> args;
    std::string unreadable;
  };
  // The case with --view but no --dsc expects the message to name VLT.DSC in the folder of the
  // data file, which is where the program looks when it is not told otherwise. The last case
  // reaches the unreadable folder through the @ form of -a, which takes a collating sequence from
  // a file.
  const std::vector<Case> cases = {
      {{"stat", folder}, folder},
      {{"save", folder, "-"}, folder},
      {{"dsc", folder}, folder},
      {{"load", dir.File("A.DAT"), folder}, folder},
      {{"load", dir.File("A.DAT"), folder, "--csv", "--field", "0:4:string"}, folder},
      {{"save", dir.File("A.DAT"), "-", "--csv", "--view", "1", "--dsc", folder}, folder},
      {{"save", dir.File("A.DAT"), "-", "--csv", "--view", "1", "--dsc", missing}, missing},
      {{"save", dir.File("A.DAT"), "-", "--csv", "--view", "1"}, dir.File("VLT.DSC")},
      {{"create", dir.File("B.DAT"), "-r", "10", "-k", "0:4:string:acs=T", "-a", "T=@" + folder},
       folder},
  };
  for (const Case& c : cases) {
    Result r = Butil(dir, c.args);
    // Either failing status will do here, since the unreadable name can come from an option as
    // well as from a file argument; what matters is that the program exits by itself. A death by
    // signal would show as 128 and fail this check.
    EXPECT_TRUE(r.status == 1 || r.status == 2) << c.args[0] << " " << c.args[1] << ": " << r.err;
    EXPECT_NE(r.err.find(c.unreadable), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // B.DAT is not in the list: a create whose collating sequence cannot be read must stop before it
  // makes the file.
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"A.DAT", "FOLDER"}));
}

// A device or a FIFO named as the data file is refused at once instead of read for ever.
TEST(Butil, ADataFileThatIsNoRegularFileIsRefusedAtOnce) {
  TempDir dir;
  const std::string fifo = dir.File("PIPE");
  // Nothing ever opens this FIFO for writing, so a plain blocking open for reading would wait
  // without end. Butil waits for the child with no time limit, so such a mistake shows as a test
  // that hangs, not as a failed expectation.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/zero"), fifo}) {
    for (const char* command : {"stat", "dsc"}) {
      Result r = Butil(dir, {command, path});
      EXPECT_EQ(r.status, 1) << command << " " << path << ": " << r.err;
      EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
    }
  }
}

// The GNU forms of a command line all mean the same: the files they write are equal.
TEST(Butil, OptionsInEveryGnuForm) {
  TempDir dir;
  // "F" is a placeholder for the data file, put at a different place in each form. Between them
  // the forms cover a value after a space, after an equals sign and joined to a short option,
  // names cut short such as --var and --rec, and options that follow or come before the file name.
  const std::vector<std::vector<std::string>> forms = {
      {"create", "F", "--record-length", "10", "--key", "0:4:string", "--variable"},
      {"create", "--record-length=10", "F", "--key=0:4:string", "--variable"},
      {"create", "-r10", "-k", "0:4:string", "--var", "--", "F"},
      {"create", "--rec", "10", "--variable", "-k0:4:string", "F"},
  };
  std::string first;
  for (size_t i = 0; i < forms.size(); ++i) {
    std::vector<std::string> args = forms[i];
    std::string file = dir.File("F" + std::to_string(i));
    // Only an argument that is exactly "F" is replaced, and each form gets a file of its own, F0
    // to F3, so that no create meets a file left by an earlier one.
    for (std::string& a : args) a = a == "F" ? file : a;
    Result r = Butil(dir, args);
    ASSERT_EQ(r.status, 0) << i << ": " << r.err;
    // The file of the first form is the standard for the rest; it is compared with itself once,
    // which does no harm.
    if (i == 0) first = ReadAll(file);
    EXPECT_EQ(ReadAll(file), first) << i;
  }
  // Grouped short options: -f (replace the Btrieve file F1) and -k with its value.
  Result grouped = Butil(dir, {"save", dir.File("F0"), dir.File("F1"), "-fk0"});
  // F1 exists already from the loop above, so this save has something to replace and really
  // exercises -f. The k in the same group takes the rest of the word, "0", as its value.
  EXPECT_EQ(grouped.status, 0) << grouped.err;
  EXPECT_EQ(ReadAll(dir.File("F1")), "");  // F0 holds no records
  // After -- a name that looks like an option is a file name.
  std::string dashed = dir.File("-x.dat");
  EXPECT_EQ(Butil(dir, {"create", "-r", "4", "--", dashed}).status, 0);
  EXPECT_TRUE(std::filesystem::exists(dashed));
}

TEST(Butil, VersionAndCommandLinesNotUnderstood) {
  TempDir dir;
  Result version = Butil(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  // Searching backwards from position 0 can match only at the start of the text, so this tests a
  // prefix and leaves the version number itself open.
  EXPECT_EQ(version.out.rfind("vlt-butil (Vorlent) ", 0), 0u) << version.out;
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"create", dir.File("A"), "-r"}, "requires an argument"},
      {{"create", dir.File("A"), "-r", "4", "-Z"}, "invalid option -- 'Z'"},
      {{"load", dir.File("A"), "-", "--csv=yes"}, "doesn't allow an argument"},
      {{"save", dir.File("A"), "-", "--key=x"}, "bad key number \"x\""},
      {{"stat", dir.File("A"), dir.File("B")}, "stat takes one file"},
      {{"save", dir.File("A"), "-", "extra"}, "unexpected \"extra\""},
      {{"--key", "1", "save"}, "unrecognized option '--key'"},
  };
  // Each message must quote the offending word or say what is wrong with it, and then point to the
  // help. None of the files named in the cases exist, so status 2 also shows that the command line
  // is judged before a file is opened. In the last case --key stands before the command and is not
  // recognized there, although save accepts it afterwards.
  for (const Case& c : cases) {
    Result r = Butil(dir, c.args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Try 'vlt-butil --help'."), std::string::npos) << r.err;
  }
  EXPECT_EQ(Listing(dir), std::vector<std::string>{});
}

TEST(Butil, CsvLoadedThenSavedByEachKeyInTheOrderOfItsValues) {
  TempDir dir;
  std::string file = dir.File("PEOPLE.DAT");
  // The record holds the name at 0 to 15, the number at 16 to 19, the date at 20 to 23, the money
  // at 24 to 29 and the autoincrement value at 30 to 33; bytes 34 to 39 belong to no key. Key 0
  // must allow duplicates, since "bob" and "BOB" are equal when case is ignored. Key 2 has two
  // segments, so the money decides between rows of the same date.
  ASSERT_EQ(Butil(dir, {"create", file, "--record-length", "40", "--page-size", "512", "--key",
                        "0:16:zstring:dup,nocase", "--key", "16:4:integer:desc", "--key",
                        "20:4:date:dup+24:6:money", "--key", "30:4:autoinc"})
                .status,
            0);
  struct Row {
    std::string name;
    int number;
    int year, month, day;
    long cents;
  };
  std::vector<Row> rows = {
      {"bob", 3, 2020, 1, 2, -150},  {"Al, \"x\"", -5, 1999, 12, 31, 12},
      {"zed", 7, 2020, 1, 2, 99999}, {"BOB", 0, 1999, 12, 31, 5},
      {"amy", 11, 2021, 6, 30, -1},
  };
  std::string csv = "name,number,date,money\n";
  for (const Row& r : rows) {
    std::string quoted = "\"";
    // A quote inside a quoted CSV field is written twice, so Al, "x" becomes "Al, ""x""" once the
    // format below adds the closing quote. Its comma must not split the field.
    for (char c : r.name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    char line[128];
    // The sign is printed apart from the digits because dividing drops it for small amounts: -1
    // cent has 0 whole units, and would come out as 0.01 without it. With it, -1 gives -0.01 and
    // -150 gives -1.50.
    snprintf(line, sizeof line, "%s\",%d,%04d-%02d-%02d,%s%ld.%02ld\r\n", quoted.c_str(), r.number,
             r.year, r.month, r.day, r.cents < 0 ? "-" : "", std::labs(r.cents) / 100,
             std::labs(r.cents) % 100);
    csv += line;
  }
  WriteAll(dir.File("in.csv"), csv);
  // No --field is given for bytes 30 to 33, so the load has to supply the autoincrement value by
  // itself. The --header option keeps the line of column names from being taken for a record.
  Result load =
      Butil(dir, {"load", file, dir.File("in.csv"), "--csv", "--header", "--field", "0:16:zstring",
                  "--field", "16:4:integer", "--field", "20:4:date", "--field", "24:6:money"});
  ASSERT_EQ(load.status, 0) << load.err;

  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(toupper(c));
    return s;
  };
  std::vector<size_t> by_name = {0, 1, 2, 3, 4}, by_number = by_name, by_date = by_name;
  // The sort is stable because records with equal key values are expected in load order: bob (row
  // 0) comes before BOB (row 3). The whole order is 1, 4, 0, 3, 2.
  std::stable_sort(by_name.begin(), by_name.end(),
                   [&](size_t a, size_t b) { return upper(rows[a].name) < upper(rows[b].name); });
  // Key 1 is descending, hence the greater-than: 11, 7, 3, 0, -5, which is rows 4, 2, 0, 3, 1. A
  // comparison of unsigned values would wrongly put -5 first.
  std::stable_sort(by_number.begin(), by_number.end(),
                   [&](size_t a, size_t b) { return rows[a].number > rows[b].number; });
  // The tuple compares the date before the money, as the two segments of key 2 do. On 1999-12-31
  // the 5 cents of row 3 come before the 12 of row 1, and on 2020-01-02 the negative amount of row
  // 0 comes before row 2, giving 3, 1, 0, 2, 4.
  std::stable_sort(by_date.begin(), by_date.end(), [&](size_t a, size_t b) {
    auto key = [&](const Row& r) { return std::make_tuple(r.year, r.month, r.day, r.cents); };
    return key(rows[a]) < key(rows[b]);
  });
  struct Case {
    const char* key;
    std::vector<size_t> order;
  } cases[] = {{"0", by_name}, {"1", by_number}, {"2", by_date}, {"3", {0, 1, 2, 3, 4}}};
  for (const Case& c : cases) {
    Result save = Butil(dir, {"save", file, "-", "--key", c.key});
    ASSERT_EQ(save.status, 0) << save.err;
    std::vector<std::string> got;
    // Going through c_str() cuts the record at its first zero byte, which leaves just the name.
    // This works because the name is the first field and is shorter than its 16 bytes.
    for (const std::string& r : Records(save.out)) got.push_back(r.c_str());
    std::vector<std::string> want;
    for (size_t i : c.order) want.push_back(rows[i].name);
    EXPECT_EQ(got, want) << "key " << c.key;
  }
  // The autoincrement key numbered the rows 1 to 5 in load order.
  Result save = Butil(dir, {"save", file, "-", "--key", "3"});
  std::vector<std::string> records = Records(save.out);
  // The value is stored with its low byte first, so for 1 to 5 the byte at offset 30 is the whole
  // number.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(records[i][30], static_cast<char>(i + 1));
}

TEST(Butil, SequentialLoadAndSaveRoundTrip) {
  TempDir dir;
  std::string file = dir.File("V.DAT");
  ASSERT_EQ(Butil(dir, {"create", file, "--variable", "--record-length", "8", "--key",
                        "0:4:unsigned:dup"})
                .status,
            0);
  std::vector<std::string> records;
  // Four key values are shared among 30 records, while byte 4 gives each record its own number, so
  // a swap between duplicates would be noticed. The lengths run from 8 + 0 + 3 = 11 to 8 + 8700 +
  // 3 = 8711 bytes, from a record with hardly any variable part to one larger than the biggest
  // page of many files.
  for (int i = 0; i < 30; ++i) {
    std::string r(8, '\0');
    r[0] = static_cast<char>(i % 4);
    r[4] = static_cast<char>(i);
    r += std::string(static_cast<size_t>(i * 300), static_cast<char>('a' + i % 26));
    r += "\r\n,";  // a record may hold the separators themselves
    records.push_back(r);
  }
  // The 0x1A after the last record is the old DOS end-of-file mark. The load must stop there and
  // not try to read it as the length of a record.
  Result load = Butil(dir, {"load", file, "-"}, Sequential(records) + "\x1A");
  ASSERT_EQ(load.status, 0) << load.err;
  Result save = Butil(dir, {"save", file, dir.File("OUT.SEQ")});
  ASSERT_EQ(save.status, 0) << save.err;
  std::vector<std::string> want = records;
  // With no --key the save goes by key 0, and duplicates keep their load order: records 0, 4, 8
  // and so on to 28, then 1, 5 and onwards. The low byte is enough to compare, since the other
  // three bytes of the key are zero.
  std::stable_sort(want.begin(), want.end(), [](const std::string& a, const std::string& b) {
    return static_cast<uint8_t>(a[0]) < static_cast<uint8_t>(b[0]);
  });
  EXPECT_EQ(Records(ReadAll(dir.File("OUT.SEQ"))), want);
  Result stat = Butil(dir, {"stat", file});
  EXPECT_NE(stat.out.find("Records: 30\n"), std::string::npos);
  EXPECT_NE(stat.out.find("Variable-length records: yes\n"), std::string::npos);
}

// A compressed file made, loaded twice (sequential, then CSV) and saved by each key: the records
// come back as they went in, of any length that holds the keys.
TEST(Butil, CompressedFileCreatedLoadedAndSaved) {
  TempDir dir;
  std::string file = dir.File("Z.DAT");
  ASSERT_EQ(Butil(dir, {"create", file, "--compress", "--record-length", "8", "--page-size", "1024",
                        "--key", "0:4:unsigned", "--key", "4:4:string:dup"})
                .status,
            0);
  std::vector<std::string> records;
  // Key 0 takes the number in the first four bytes and key 1 the next four, which is why "odd " is
  // padded with a blank. Then come i * 97 blanks and i letters, long runs that suit compression.
  // The length is 8 + 98 * i, so it runs from 8 to 8 + 98 * 39 = 3830, the two figures that stat
  // must show below.
  for (int i = 0; i < 40; ++i) {
    std::string r(4, '\0');
    r[0] = static_cast<char>(i);
    r += i % 2 ? "odd " : "even";
    r += std::string(static_cast<size_t>(i * 97), ' ') + std::string(static_cast<size_t>(i), 'x');
    records.push_back(r);
  }
  Result load = Butil(dir, {"load", file, "-"}, Sequential(records));
  ASSERT_EQ(load.status, 0) << load.err;
  // The second load must add to the 40 records that are there, not replace them. Its input has no
  // --header, so the first line is already data.
  load =
      Butil(dir, {"load", file, "-", "--csv", "--field", "0:4:unsigned", "--field", "4:4:string"},
            "100,csv\n");
  ASSERT_EQ(load.status, 0) << load.err;
  // The number 100 is 0x64, the letter d, followed by three zero bytes, and "csv" is padded with a
  // blank to four. The length 8 is passed because the text would otherwise end at the first zero.
  // As 100 is above 0 to 39, the new record comes last by key 0 too, and the list needs no
  // sorting.
  records.push_back(std::string("d\0\0\0csv ", 8));
  Result by_number = Butil(dir, {"save", file, "-"});
  ASSERT_EQ(by_number.status, 0) << by_number.err;
  EXPECT_EQ(Records(by_number.out), records);
  std::vector<std::string> by_text = records;
  // Only bytes 4 to 7 are compared, giving "csv ", then "even", then "odd ". Within each group the
  // stable sort keeps the load order expected of duplicates.
  std::stable_sort(by_text.begin(), by_text.end(), [](const std::string& a, const std::string& b) {
    return a.compare(4, 4, b, 4, 4) < 0;
  });
  EXPECT_EQ(Records(Butil(dir, {"save", file, "-", "--key", "1"}).out), by_text);
  Result stat = Butil(dir, {"stat", file});
  EXPECT_NE(stat.out.find("\nData-compressed records: yes, 8 to 3830 bytes decoded\n"),
            std::string::npos)
      << stat.out;
  // The file was created with --record-length 8, yet stat shows 0: a compressed file states no
  // fixed length, and the decoded lengths are on a line of their own.
  EXPECT_NE(stat.out.find("\nRecord length: 0\n"), std::string::npos);
  // A record too short for its keys is refused, and the file stays as it was.
  std::string before = ReadAll(file);
  // The keys reach to byte 8, and this record has only 3.
  Result short_record = Butil(dir, {"load", file, "-"}, Sequential({"abc"}));
  EXPECT_EQ(short_record.status, 1);
  EXPECT_NE(short_record.err.find("a compressed record holds its keys"), std::string::npos)
      << short_record.err;
  EXPECT_EQ(ReadAll(file), before);
  // Asking for both --compress and --variable is a mistake in the command line, so the status is 2
  // and not 1.
  EXPECT_EQ(Butil(dir, {"create", file, "--compress", "--variable", "--record-length", "8"}).status,
            2);
}

// Saving by a null key gives the records that key holds, and says how many it left out.
TEST(Butil, SaveByANullKeyTellsWhatItLeftOut) {
  TempDir dir;
  std::string file = dir.File("N.DAT");
  // The null value 32 is the code of a blank, so a record whose first two bytes are both blanks is
  // not held by key 0. Key 1 has no null value and therefore holds every record.
  ASSERT_EQ(Butil(dir, {"create", file, "--record-length", "4", "--key", "0:2:string:null=32",
                        "--key", "2:2:string"})
                .status,
            0);
  ASSERT_EQ(Butil(dir, {"load", file, "-"}, Sequential({"b 01", "  02", "a 03"})).status, 0);
  Result by_null = Butil(dir, {"save", file, "-"});
  EXPECT_EQ(by_null.status, 0);
  // "  02" is the record left out, and the other two come in key order, not in the order they were
  // loaded.
  EXPECT_EQ(Records(by_null.out), (std::vector<std::string>{"a 03", "b 01"}));
  EXPECT_NE(by_null.err.find("1 record is not saved"), std::string::npos) << by_null.err;
  // The notice belongs only to a save that leaves records out: by key 1 all three are written and
  // standard error stays empty.
  Result whole = Butil(dir, {"save", file, "-", "--key", "1"});
  EXPECT_EQ(Records(whole.out).size(), 3u);
  EXPECT_EQ(whole.err, "");
}

// A load that fails leaves the file exactly as it was, and no temporary file beside it.
TEST(Butil, FailedLoadLeavesTheFileAsItWas) {
  TempDir dir;
  std::string file = dir.File("U.DAT");
  ASSERT_EQ(Butil(dir, {"create", file, "--record-length", "4", "--key", "0:4:integer"}).status, 0);
  ASSERT_EQ(Butil(dir, {"load", file, "-"}, Sequential({"AAAA", "BBBB"})).status, 0);
  std::string before = ReadAll(file);
  // In the first case CCCC is acceptable and only the second record repeats a stored value, so the
  // load fails after it has accepted something, and none of that may stay in the file. The others
  // break the sequential form: a length of 5 in a file of 4-byte records, a line end without its
  // CR, and a length that is not a number.
  struct Case {
    std::string input;
    std::string message;
  } cases[] = {
      {Sequential({"CCCC", "AAAA"}), "repeats a value of key 0"},
      {Sequential({"CCCCC"}), "record 1 is 5 bytes long"},
      {"4,DDDD\n", "record 1: not 4 bytes"},
      {"x,DDDD\r\n", "record 1: expected its length"},
  };
  for (const Case& c : cases) {
    Result r = Butil(dir, {"load", file, "-"}, c.input);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(file), before);
  }
  // The listing would also show a temporary file left by any of the four failed loads.
  EXPECT_EQ(Listing(dir), std::vector<std::string>{"U.DAT"});
  Result missing = Butil(dir, {"stat", dir.File("NONE.DAT")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
}

// A refusal names what it is about: the file, the key, and the row of the CSV input (a
// heading and a blank line before it counted) or the record of a sequential one.
TEST(Butil, MessagesNameTheFileTheKeyAndTheRow) {
  TempDir dir;
  std::string file = dir.File("U.DAT");
  ASSERT_EQ(Butil(dir, {"create", file, "--record-length", "8", "--key", "4:4:integer"}).status, 0);
  // This record stores the value 1 under key 0. The duplicate cases below rely on it, so it has to
  // be loaded before the image of the file is kept for comparison.
  ASSERT_EQ(Butil(dir, {"load", file, "-"}, Sequential({std::string("a\0\0\0\1\0\0\0", 8)})).status,
            0);
  const std::vector<std::string> csv = {"load",    file,          "-",       "--csv",
                                        "--field", "0:4:zstring", "--field", "4:4:integer"};
  // Only one case has a heading line. Without --header the first line counts as row 1 and is
  // loaded.
  std::vector<std::string> with_header = csv;
  with_header.push_back("--header");
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string message;
  } cases[] = {
      {{"create", dir.File("NEW.DAT"), "--record-length", "8", "--key", "0:4:integer", "--key",
        "6:4:integer"},
       "",
       dir.File("NEW.DAT") +
           ": key 1: a key segment lies outside the record (offset 6, length 4, in a record of 8 "
           "bytes)"},
      {with_header, "name,n\nb,2\n\nc,1\n",
       file + ": row 4 of - repeats a value of key 0, which allows no duplicates"},
      {csv, "b,2\nc,2\n", file + ": row 2 of - repeats a value of key 0"},
      {{"load", file, "-"},
       Sequential({std::string("b\0\0\0\1\0\0\0", 8)}),
       file + ": record 1 of - repeats a value of key 0"},
      {{"load", file, "-", "--csv", "--field", "0:4:zstring", "--field", "6:4:integer"},
       "b,2\n",
       "-: the field of column 2 (6:4:integer) lies outside the record of 8 bytes"},
  };
  std::string before = ReadAll(file);
  // The text "-" in the expected messages is standard input. With the heading, the lines count as
  // 1 for it, 2 for b, 3 for the blank line and 4 for c, whose value 1 is stored already. In the
  // second CSV case the 2 is new to the file and is repeated within the input itself, at row 2.
  // The refused key and the refused field both start at 6 with length 4 and so end at 10, beyond
  // the 8 bytes.
  for (const Case& c : cases) {
    Result r = Butil(dir, c.args, c.input);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(file), before);
  }

  // What the reader refuses in a file: a key segment beyond the record length the file states,
  // and a collating sequence missing from a file cut short.
  std::string bad = dir.File("BAD.DAT");
  ASSERT_EQ(Butil(dir, {"create", bad, "--record-length", "8", "--page-size", "512", "--key",
                        "0:2:integer", "--key", "4:4:integer"})
                .status,
            0);
  std::string image = ReadAll(bad);
  // The page size of 512 puts the second control record at 512. Both copies are changed so that
  // the result does not depend on which one the reader takes. With the record length lowered from
  // 8 to 6, key 0 still fits at 0 to 1, but key 1 covers 4 to 7 and no longer does.
  for (size_t control : {0, 512}) image[control + 0x16] = 6;  // both control records
  WriteAll(bad, image);
  Result segment = Butil(dir, {"stat", bad});
  EXPECT_EQ(segment.status, 1);
  EXPECT_NE(segment.err.find(bad + ": status 2: key 1: a key segment lies outside the record " +
                             "(offset 4, length 4, in a record of 6 bytes)"),
            std::string::npos)
      << segment.err;

  std::string cut = dir.File("CUT.DAT");
  ASSERT_EQ(Butil(dir, {"create", cut, "--record-length", "8", "--page-size", "512", "--acs",
                        "up=upper", "--key", "0:4:string:acs=up"})
                .status,
            0);
  std::string rows;
  // The values 1000 to 1199 keep the key unique, and each record is exactly 8 bytes, four of them
  // filler. Their 1600 bytes of data make the file longer than the 2048 bytes kept below.
  for (int i = 0; i < 200; ++i) rows += Sequential({std::to_string(1000 + i) + "0000"});
  ASSERT_EQ(Butil(dir, {"load", cut, "-"}, rows).status, 0);
  // This keeps four pages of 512 bytes, enough for the control records to be read, while the
  // collating sequence they refer to lies in the part removed. The expected message stops before
  // the full size, which depends on how the pages are laid out.
  WriteAll(cut, ReadAll(cut).substr(0, 2048));
  Result acs = Butil(dir, {"stat", cut});
  EXPECT_EQ(acs.status, 1);
  EXPECT_NE(acs.err.find(cut + ": status 2: key 0: a key's collating sequence is missing: the " +
                         "file is cut short (2048 bytes of the "),
            std::string::npos)
      << acs.err;
}

TEST(Butil, StatShowsWhatIsKnownOfTheSampleFiles) {
  REQUIRE_SAMPLES();
  TempDir dir;
  // Where a line quotes VLT.DSC, its offset is one more than that of the data file, as 2 becomes
  // 3, 34 becomes 35 and 70 becomes 71, because positions there count from 1. Entries with a
  // newline inside also require the two lines to follow each other directly, which ties a segment
  // to its key or to its description.
  struct Case {
    const char* file;
    std::vector<std::string> lines;
  } cases[] = {
      {"MBBSEMU.DAT",
       {"Version: 4 (old format)", "Page size: 512", "Pages: 6", "Record length: 74",
        "Physical record length: 90", "Records: 4", "Keys: 4",
        "  offset 2, length 32, zstring, flags 0x0101\n    in VLT.DSC: offset 3, length 32, type "
        "11",
        "  offset 34, length 4, integer, flags 0x0102\n    in VLT.DSC: offset 35, length 4, type 1",
        "  offset 34, length 4, integer, flags 0x0102",
        "  offset 38, length 32, zstring, flags 0x0103",
        "  offset 70, length 4, autoinc, flags 0x0100",
        "    in VLT.DSC: offset 71, length 4, type 15"}},
      {"GALTELA.DAT",
       {"Version: 6.0", "Page size: 4096", "Pages: 28", "Record length: 950",
        "Physical record length: 968", "Records: 73", "Keys: 3",
        "  offset 0, length 16, zstring, flags 0x0130, ACS GALCAPS",
        "  offset 16, length 16, zstring, flags 0x0120, ACS GALCAPS",
        "Key 1: duplicates\n  offset 0, length 16, zstring, flags 0x0121, ACS GALCAPS",
        "Key 2: duplicates\n  offset 16, length 16, zstring, flags 0x0121, ACS GALCAPS",
        "Collating sequence: GALCAPS"}},
      {"WGSMENU2.DAT",
       {"Version: 6.0", "Record length: 448", "Physical record length: 454",
        "Variable-length records: yes", "Records: 46", "Keys: 1",
        "  offset 0, length 17, zstring, flags 0x0122, ACS GALCAPS"}},
  };
  for (const Case& c : cases) {
    Result r = Butil(dir, {"stat", SamplesDir() + c.file});
    EXPECT_EQ(r.status, 0) << c.file;
    EXPECT_EQ(r.err, "") << c.file;
    for (const std::string& line : c.lines) {
      // The newlines around the text make it match a whole line, so "Records: 4" is not satisfied
      // by "Records: 46".
      EXPECT_NE(r.out.find("\n" + line + "\n"), std::string::npos) << c.file << ": " << line;
    }
  }
}

// index keeps a file's indexes in the cache folder the environment names; stat says whether
// they are there; with the cache off neither writes anything.
TEST(Butil, IndexKeepsAFilesIndexesAndStatSaysSo) {
  REQUIRE_SAMPLES();
  TempDir dir, cache;
  const char* before = std::getenv("XDG_CACHE_HOME");
  // The value is copied because the pointer from getenv may no longer be valid after setenv
  // changes the same variable.
  const std::string saved = before ? before : "";
  // Butil hands the environment of the test on to the child, so setting the variable here is
  // enough to send the cache to a temporary folder and keep the user's own untouched.
  setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
  const std::string file = SamplesDir() + "ZIPTBL.DAT";
  EXPECT_NE(Butil(dir, {"stat", file}).out.find("\nIndexes: not cached\n"), std::string::npos);
  Result r = Butil(dir, {"index", file});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(": indexes cached in " + cache.path() + "/vorlent/idx-"), std::string::npos)
      << r.out;
  EXPECT_NE(Butil(dir, {"stat", file}).out.find("\nIndexes: cached in " + cache.path()),
            std::string::npos);
  // The indexes stored a moment ago are still in the folder, but with the cache off stat must say
  // that it is off and not report them as cached.
  setenv("VORLENT_INDEX_CACHE", "off", 1);
  EXPECT_NE(Butil(dir, {"stat", file}).out.find("\nIndexes: not cached (the index cache is off)\n"),
            std::string::npos);
  r = Butil(dir, {"index", file});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the index cache is off"), std::string::npos) << r.err;
  // The variables belong to the whole test process, so they are put back for the tests that run
  // later. One that was not set before is removed, since an empty value is not the same as none.
  unsetenv("VORLENT_INDEX_CACHE");
  if (before) {
    setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CACHE_HOME");
  }
}

// Each CSV column becomes the bytes of its field's type.
TEST(Butil, CsvFieldsOfEveryType) {
  // A string is padded with blanks, a zstring with zeros, and an lstring starts with its length.
  // Numbers go low byte first: -2 is FE FF. A date is day, month and year, with 2020 as E4 07; a
  // time runs from hundredths up to hours. In bfloat the last byte is the exponent plus 128, so 1,
  // being 0.5 times 2, ends in 81. Decimal and money pack two digits a byte with the sign in the
  // last half byte, money counting hundredths: 12.5 is 1250, packed as 01 25 0F. The K in "001K"
  // is a 2 with a minus sign.
  struct Case {
    const char* field;
    const char* text;
    // A literal with a zero byte in it is given its length, or the string would end there. The
    // lstring literal is split after \x02, because a and b are hexadecimal digits and would be
    // read as part of the escape.
    std::string bytes;  // what the field holds afterwards
  } cases[] = {
      {"0:4:string", "ab", std::string("ab  ")},
      {"0:4:zstring", "abc", std::string("abc\0", 4)},
      {"0:4:lstring", "ab",
       std::string("\x02"
                   "ab\0",
                   4)},
      {"0:2:integer", "-2", std::string("\xFE\xFF")},
      {"0:4:autoinc", "7", std::string("\x07\0\0\0", 4)},
      {"0:3:unsigned", "65536", std::string("\0\0\x01", 3)},
      {"0:4:float", "1.5", std::string("\0\0\xC0\x3F", 4)},
      {"0:4:bfloat", "1", std::string("\0\0\0\x81", 4)},
      {"0:4:bfloat", "-0.5", std::string("\0\0\x80\x80", 4)},
      {"0:4:bfloat", "0.1", std::string("\xCD\xCC\x4C\x7D", 4)},  // rounded to the nearest
      {"0:4:date", "2020-03-04", std::string("\x04\x03\xE4\x07")},
      {"0:4:time", "13:45:06.07", std::string("\x07\x06\x2D\x0D")},
      {"0:3:decimal", "-123", std::string("\x00\x12\x3D", 3)},
      {"0:3:money", "12.5", std::string("\x01\x25\x0F")},
      {"0:4:numeric", "-12", std::string("001K")},
      {"0:4:numeric", "40", std::string("0040")},
      {"0:1:logical", "yes", std::string("\x01")},
  };
  for (const Case& c : cases) {
    // A new folder for each case means a new file, so the single record saved is the one just
    // loaded.
    TempDir dir;
    std::string file = dir.File("T.DAT");
    // The key sits on byte 7, clear of the tested fields, which end at byte 4 at the latest.
    ASSERT_EQ(
        Butil(dir, {"create", file, "--record-length", "8", "--key", "7:1:unsigned:dup"}).status,
        0);
    Result load =
        Butil(dir, {"load", file, "-", "--csv", "--field", c.field}, std::string(c.text) + "\n");
    ASSERT_EQ(load.status, 0) << c.field << " " << c.text << ": " << load.err;
    Result save = Butil(dir, {"save", file, "-"});
    std::vector<std::string> records = Records(save.out);
    ASSERT_EQ(records.size(), 1u);
    // Only the bytes of the field are compared; what the load puts in the rest of the record is
    // not tested here.
    EXPECT_EQ(records[0].substr(0, c.bytes.size()), c.bytes) << c.field << " " << c.text;
  }
}

TEST(Butil, CsvValuesThatDoNotFitTheirField) {
  // Some cases are just past a limit: 128 in a signed byte that ends at 127, 1e39 in a float that
  // ends near 3.4e38, and 1234 in two decimal bytes, which hold three digits and a sign. Money
  // refuses a third decimal place instead of rounding it, and a time with a single digit after the
  // point is refused instead of guessing between 5 and 50 hundredths.
  struct Case {
    const char* field;
    const char* text;
  } cases[] = {
      {"0:4:string", "abcde"},   {"0:4:zstring", "abcde"},   {"0:1:integer", "128"},
      {"0:2:integer", "x1"},     {"0:2:unsigned", "-1"},     {"0:4:float", "big"},
      {"0:4:float", "1e39"},     {"0:4:date", "2020-13-01"}, {"0:4:time", "25:00"},
      {"0:2:decimal", "1234"},   {"0:3:money", "1.234"},     {"0:2:numeric", "123"},
      {"0:1:logical", "maybe"},  {"0:4:time", "1:30pm"},     {"0:4:time", "10:05:07.5"},
      {"0:4:time", "10:05:07x"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string file = dir.File("T.DAT");
    ASSERT_EQ(Butil(dir, {"create", file, "--record-length", "8"}).status, 0);
    // The heading line makes the bad value row 2, so the position in the message also shows that
    // the heading is counted.
    Result load = Butil(dir, {"load", file, "-", "--csv", "--header", "--field", c.field},
                        std::string("heading\n") + c.text + "\n");
    EXPECT_EQ(load.status, 1) << c.field << " " << c.text;
    EXPECT_NE(load.err.find("row 2, column 1"), std::string::npos) << load.err;
  }
}

// C.DAT in `dir` with the records AAAA and BBBB, and a control record (both copies) that
// says there are 9.
void MakeFileWithAnotherRecordCount(TempDir& dir, std::string* file) {
  *file = dir.File("C.DAT");
  // A failed ASSERT returns from this helper only, not from the test that called it, so the
  // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
  ASSERT_EQ(Butil(dir, {"create", *file, "--record-length", "4", "--page-size", "512"}).status, 0);
  ASSERT_EQ(Butil(dir, {"load", *file, "-"}, Sequential({"AAAA", "BBBB"})).status, 0);
  std::string image = ReadAll(*file);
  // The two offsets are the control records for the page size of 512 chosen above. The count was
  // 2, so changing the low byte is enough to make it 9.
  for (size_t page : {0u, 512u}) image[page + 0x1C] = 9;  // low byte of the stated count
  WriteAll(*file, image);
}

TEST(Butil, StatReportsARecordCountThatDiffers) {
  TempDir dir;
  std::string file;
  ASSERT_NO_FATAL_FAILURE(MakeFileWithAnotherRecordCount(dir, &file));
  Result r = Butil(dir, {"stat", file});
  // For stat the difference is only a warning: it succeeds, shows the 2 records it found on
  // standard output and reports the mismatch on standard error.
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Records: 2\n"), std::string::npos);
  EXPECT_NE(r.err.find("read 2 records, but the control record says 9"), std::string::npos)
      << r.err;
}

// Saved records that are not as many as the file says would pass for the whole file: save
// fails with the counts unless --force asks for the records that could be read.
TEST(Butil, SaveOfAFileWithAnotherRecordCountNeedsForce) {
  TempDir dir;
  std::string file;
  ASSERT_NO_FATAL_FAILURE(MakeFileWithAnotherRecordCount(dir, &file));
  const std::string out = dir.File("OUT.SEQ");
  for (const char* to : {"-", "OUT.SEQ"}) {
    // Comparing with a std::string compares the text; comparing two const char pointers would
    // compare addresses.
    Result r = Butil(dir, {"save", file, to == std::string("-") ? "-" : out});
    EXPECT_EQ(r.status, 1) << to;
    // No record may be written before the counts are compared, or a reader of the pipe would
    // already have taken the incomplete output.
    EXPECT_EQ(r.out, "") << to;
    EXPECT_NE(r.err.find("read 2 records, but the control record says 9"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  // With --force the same file is saved with status 0, and the output holds just the two records
  // that exist, whatever the count says.
  Result forced = Butil(dir, {"save", file, out, "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(ReadAll(out), Sequential({"AAAA", "BBBB"}));
}

// A huge sparse file with a real old file's control record is read only as far as the pages
// that it states.
TEST(Butil, AnOldFileIsReadOnlyAsFarAsItsStatedPages) {
  REQUIRE_SAMPLES();
  TempDir dir;
  const std::string file = dir.File("MBBSEMU.DAT");
  WriteAll(file, ReadAll(SamplesDir() + "MBBSEMU.DAT"));
  constexpr off_t kSparseBytes = off_t{256} << 20;
  // Lengthening a file with truncate adds a hole that reads as zeros, so the copy becomes 256 MiB
  // long without that much being written to disk.
  ASSERT_EQ(truncate(file.c_str(), kSparseBytes), 0);
  Result r = Butil(dir, {"stat", file});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Records: 4\n"), std::string::npos) << r.out;
  // The limit is 16 MiB, far above the 3072 bytes of the six 512-byte pages this file states and
  // far below its full length, so it tells the two ways of reading apart without depending on an
  // exact figure.
  EXPECT_LT(CachedBytes(file), static_cast<uint64_t>(kSparseBytes) / 16);
}

// The real files of other kinds: compressed ones show their decoded lengths, an owner name
// says what it allows, and a file without keys is saved in physical order.
TEST(Butil, CompressedOwnerAndKeylessSampleFiles) {
  REQUIRE_SAMPLES();
  TempDir dir;
  // A file may appear more than once, each time for another line of its output.
  struct Case {
    const char* file;
    int status;
    std::string shown;  // a line of standard output, or the message on standard error
  } cases[] = {
      {"ST1110.BTR", 0, "Data-compressed records: yes, 445 to 445 bytes decoded"},
      {"SVHLP10.043", 0, "Data-compressed records: yes, 33 to 2825 bytes decoded"},
      {"ZIPTBL.DAT", 0, "Records: 6152"},
      {"TESTE.DAT", 0, "Version: 3 (old format)"},
      {"ExchqChk.Dat", 0, "Page allocation pairs: 5"},
      {"ExchqChk.Dat", 0, "Record kind: data-compressed"},
      {"ExchqSS.Dat", 0, "Control record and allocation table copies: 4096 bytes"},
      {"INDEX.DDF", 0, "System data: 8 bytes a record"},
      {"INDEX.DDF", 0, "Owner name: set, reading allowed without the owner name (access code 1)"},
      {"TOOLS.DAT", 0, "Version: 8.0"},
      {"F10.DAT", 1,
       "vlt-butil: " + SamplesDir() +
           "F10.DAT: status 51: an owner name protects the file: no access without the owner "
           "name (access code 0)\n"},
  };
  for (const Case& c : cases) {
    Result r = Butil(dir, {"stat", SamplesDir() + c.file});
    EXPECT_EQ(r.status, c.status) << c.file;
    if (c.status == 0) {
      EXPECT_NE(r.out.find("\n" + c.shown + "\n"), std::string::npos) << c.file << r.out;
    } else {
      // A refusal is compared whole, unlike the lines of a success, so that nothing else may stand
      // on standard error.
      EXPECT_EQ(r.err, c.shown);
    }
  }
  // TESTE.DAT without its key: saved in physical order, key 0 asked for by name refused.
  std::string image = ReadAll(SamplesDir() + "TESTE.DAT");
  // With this byte at zero the file states that it has no keys, while its records stay as they
  // are.
  image[0x14] = 0;
  std::string keyless = dir.File("NOKEY.DAT");
  WriteAll(keyless, image);
  Result physical = Butil(dir, {"save", keyless, "-"});
  ASSERT_EQ(physical.status, 0) << physical.err;
  std::vector<std::string> records = Records(physical.out);
  ASSERT_EQ(records.size(), 600u);
  // The first record starts with the number 1, low byte first.
  EXPECT_EQ(records.front().substr(0, 4), std::string("\x01\0\0\0", 4)) << "the first slot";
  // Leaving --key out falls back to physical order, but asking for key 0 outright must fail when
  // the file has no such key.
  EXPECT_EQ(Butil(dir, {"save", keyless, "-", "--key", "0"}).status, 1);
}

// Rewriting a file made by a Btrieve engine would lose its index pages: load refuses.
TEST(Butil, LoadRefusesFilesItCannotRewriteWhole) {
  REQUIRE_SAMPLES();
  TempDir dir;
  for (const char* name : {"GALTELA.DAT", "MBBSEMU.DAT", "TOOLS.DAT"}) {
    std::string copy = dir.File(name);
    WriteAll(copy, ReadAll(SamplesDir() + name));
    std::string before = ReadAll(copy);
    // The input is empty on purpose: with no record that could be at fault, the failure can come
    // only from the data file itself.
    Result r = Butil(dir, {"load", copy, "-"}, "");
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_NE(r.err.find("vlt-butil: "), std::string::npos);
    EXPECT_EQ(ReadAll(copy), before);
  }
}

}  // namespace
}  // namespace vorlent::btrieve
