// save --csv then load --csv into a new file gives the same records, byte for byte: for every
// sample file the reader opens and for a file with a key of every type. What save cannot
// write so that load gives it back is refused, naming its row and column.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/btrieve/data_file.h"
#include "platform/btrieve/status.h"
#include "tests/btrieve/read_image.h"
#include "tests/btrieve/samples.h"
#include "tests/btrieve/temp_dir.h"
#include "tests/butil/butil_program.h"

namespace vorlent::btrieve {
namespace {

// The records of the data file at `path`, sorted; false when the reader refuses it.
bool SortedRecords(const std::string& path, std::vector<std::string>* records, DataFile* file,
                   std::string* why) {
  auto image = std::make_shared<std::string>(ReadAll(path));
  file->imageOwner = image;
  int16_t s =
      ReadDataFile(Bytes(reinterpret_cast<const uint8_t*>(image->data()), image->size()), file);
  if (s != status::kSuccess) {
    *why = "status " + std::to_string(s) + ": " + file->note;
    return false;
  }
  *records = AllRecords(*file);
  std::sort(records->begin(), records->end());
  return true;
}

// Fields that cover every byte of the records of `file`: its key segments at their types
// (the first of any that overlap), binary between them, and the rest of each record after the
// fixed part.
std::vector<std::string> CoveringFields(const FileLayout& layout, uint16_t fixed, bool variable) {
  std::vector<KeySegment> segments;
  for (const KeyDefinition& k : layout.keys) {
    for (const KeySegment& s : k.segments) segments.push_back(s);
  }
  std::stable_sort(segments.begin(), segments.end(),
                   [](const KeySegment& a, const KeySegment& b) { return a.offset < b.offset; });
  std::vector<std::string> fields;
  uint32_t at = 0;
  auto binary = [&](uint32_t end) {
    if (end > at) fields.push_back(std::to_string(at) + ":" + std::to_string(end - at) + ":binary");
  };
  for (const KeySegment& s : segments) {
    if (s.offset < at || s.offset + s.length > fixed) continue;
    binary(s.offset);
    KeyType type = s.type == KeyType::kOldBinary ? KeyType::kUnsignedBinary : s.type;
    if (type == KeyType::kUnsignedBinary && s.length > 8) type = KeyType::kOldBinary;
    fields.push_back(std::to_string(s.offset) + ":" + std::to_string(s.length) + ":" +
                     KeyTypeName(type));
    at = s.offset + s.length;
  }
  binary(fixed);
  if (variable) fields.push_back(std::to_string(fixed) + ":*:binary");
  return fields;
}

std::vector<std::string> WithFields(std::vector<std::string> args,
                                    const std::vector<std::string>& fields) {
  for (const std::string& f : fields) {
    args.push_back("--field");
    args.push_back(f);
  }
  return args;
}

TEST(CsvRoundTrip, EverySampleFileTheReaderOpens) {
  REQUIRE_SAMPLES();
  int tried = 0, utf8_round_trips = 0;
  for (const auto& entry : std::filesystem::directory_iterator(SamplesDir())) {
    std::string name = entry.path().filename().string();
    if (name == "FACTS.md") continue;
    std::vector<std::string> want, got;
    DataFile file;
    std::string why;
    if (!SortedRecords(entry.path().string(), &want, &file, &why)) {
      std::cout << "  " << name << " left out: the reader does not open it (" << why << ")\n";
      continue;
    }
    if (file.layout.keys.empty()) continue;
    ++tried;
    // The fixed part as the shortest record has it: compressed files state no record length.
    size_t shortest = 65535, longest = 0;
    for (const std::string& r : want) {
      shortest = std::min(shortest, r.size());
      longest = std::max(longest, r.size());
    }
    uint16_t fixed =
        file.layout.recordLength ? file.layout.recordLength : static_cast<uint16_t>(shortest);
    bool variable = file.layout.variable || shortest != longest;
    std::vector<std::string> fields = CoveringFields(file.layout, fixed, variable);

    // With the bytes as they are every record comes back; in the locale's UTF-8 a text field
    // holding control bytes is refused, naming its row and column, and the rest comes back.
    struct Mode {
      const char* locale;
      std::vector<std::string> encoding;
      bool must_save;
    } modes[] = {{"C", {"--encoding", "cp437"}, true}, {"C.UTF-8", {}, false}};
    for (const Mode& mode : modes) {
      TempDir dir;
      std::vector<std::string> save_args = {
          "save", entry.path().string(), dir.File("out.csv"), "--csv", "--header", "--key", "0"};
      save_args.insert(save_args.end(), mode.encoding.begin(), mode.encoding.end());
      Result save = Butil(dir, WithFields(save_args, fields), "", mode.locale);
      if (!mode.must_save && save.status == 1) {
        EXPECT_NE(save.err.find(", column "), std::string::npos) << name << ": " << save.err;
        EXPECT_NE(save.err.find("control byte"), std::string::npos) << name << ": " << save.err;
        continue;
      }
      ASSERT_EQ(save.status, 0) << name << " in " << mode.locale << ": " << save.err;
      std::vector<std::string> create = {"create",          dir.File("NEW.DAT"),
                                         "--record-length", std::to_string(fixed),
                                         "--page-size",     "4096"};
      if (variable) create.push_back("--variable");
      ASSERT_EQ(Butil(dir, create).status, 0) << name;
      std::vector<std::string> load_args = {"load", dir.File("NEW.DAT"), dir.File("out.csv"),
                                            "--csv", "--header"};
      load_args.insert(load_args.end(), mode.encoding.begin(), mode.encoding.end());
      Result load = Butil(dir, WithFields(load_args, fields), "", mode.locale);
      ASSERT_EQ(load.status, 0) << name << " in " << mode.locale << ": " << load.err;
      DataFile copy;
      ASSERT_TRUE(SortedRecords(dir.File("NEW.DAT"), &got, &copy, &why)) << name << ": " << why;
      // Null keys leave records out of their order; key 0 of these files holds every record.
      EXPECT_EQ(got.size(), want.size()) << name;
      EXPECT_TRUE(got == want) << name << " in " << mode.locale << ": the records differ";
      if (!mode.must_save) ++utf8_round_trips;
    }
  }
  EXPECT_GT(tried, 0);
  EXPECT_GT(utf8_round_trips, 0);
}

// One key per type; the values are each type's edge cases in the text save writes for them,
// with the bytes of text fields as they are (--encoding cp437), control bytes included.
struct TypedColumn {
  const char* field;
  std::vector<std::string> values;  // one per row, as save writes them
};

const TypedColumn kColumns[] = {
    {"0:8:string", {"a b", "", "ÿ,\"x\"", "12345678"}},
    {"8:8:zstring", {"abc", "", "1234567", "x y"}},
    {"16:6:lstring", {"ab", "", "12345", "\r\n"}},
    {"22:1:integer", {"-128", "127", "0", "-1"}},
    {"23:2:integer", {"-32768", "32767", "1", "-2"}},
    {"25:4:integer", {"-2147483648", "2147483647", "0", "5"}},
    {"29:8:integer", {"-9223372036854775808", "9223372036854775807", "0", "-7"}},
    {"37:2:unsigned", {"0", "65535", "1", "256"}},
    {"39:8:unsigned", {"18446744073709551615", "0", "2", "3"}},
    {"47:4:autoinc", {"1", "2", "3", "4"}},
    {"51:4:float", {"0.1", "-1.5e+38", "-0", "1e-45"}},
    {"55:8:float", {"0.1", "1.7976931348623157e+308", "-2.5", "5e-324"}},
    {"63:4:bfloat", {"0.1", "-1", "0", "1e+38"}},
    {"67:8:bfloat", {"0.1", "-3.25", "0", "123456789.1234567"}},
    {"75:4:date", {"2024-02-29", "", "0001-01-01", "9999-12-31"}},
    {"79:4:time", {"00:00:00.00", "23:59:59.99", "12:30:05.07", "01:02:03.04"}},
    {"83:4:decimal", {"-1234567", "0", "9999999", "-0"}},
    {"87:5:money", {"12.50", "-0.05", "0.00", "9999999.99"}},
    {"92:4:numeric", {"-12", "40", "0", "-9999"}},
    {"96:1:logical", {"0", "1", "1", "0"}},
    {"97:2:logical", {"1", "0", "0", "1"}},
    {"99:6:note", {"text", "", "a\tb", "123456"}},
    {"105:4:binary", {"0102", "", "FFFFFFFF", "00000061"}},
};

TEST(CsvRoundTrip, AFileWithAKeyOfEveryType) {
  TempDir dir;
  std::string file = dir.File("TYPES.DAT");
  std::vector<std::string> create = {"create", file, "--record-length", "109"};
  std::vector<std::string> fields;
  for (const TypedColumn& c : kColumns) {
    // An autoinc key has no duplicates.
    bool autoinc = std::string(c.field).find("autoinc") != std::string::npos;
    create.push_back("--key");
    create.push_back(std::string(c.field) + (autoinc ? "" : ":dup"));
    fields.push_back(c.field);
  }
  Result made = Butil(dir, create);
  ASSERT_EQ(made.status, 0) << made.err;
  std::vector<std::string> lines;
  for (size_t row = 0; row < 4; ++row) {
    std::vector<std::string> columns;
    for (const TypedColumn& c : kColumns) columns.push_back(c.values[row]);
    std::string line;
    // The same quoting save uses: a quote, a comma or a line end inside a value.
    for (size_t i = 0; i < columns.size(); ++i) {
      const std::string& v = columns[i];
      if (i) line += ',';
      if (v.find_first_of("\",\r\n") == std::string::npos) {
        line += v;
      } else {
        line += '"';
        for (char ch : v) line += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        line += '"';
      }
    }
    lines.push_back(line + "\n");
  }
  std::string csv;
  for (const std::string& l : lines) csv += l;
  Result load =
      Butil(dir, WithFields({"load", file, "-", "--csv", "--encoding", "cp437"}, fields), csv);
  ASSERT_EQ(load.status, 0) << load.err;

  // By the autoinc key, the rows come back in the order loaded, in the very text given.
  Result save = Butil(
      dir, WithFields({"save", file, "-", "--csv", "--key", "9", "--encoding", "cp437"}, fields));
  ASSERT_EQ(save.status, 0) << save.err;
  EXPECT_EQ(save.out, csv);

  // And by every key into a new file: the same records.
  std::vector<std::string> want, got;
  DataFile original;
  std::string why;
  ASSERT_TRUE(SortedRecords(file, &want, &original, &why)) << why;
  for (size_t key = 0; key < std::size(kColumns); ++key) {
    Result by_key = Butil(dir, WithFields({"save", file, "-", "--csv", "--key", std::to_string(key),
                                           "--encoding", "cp437"},
                                          fields));
    ASSERT_EQ(by_key.status, 0) << kColumns[key].field << ": " << by_key.err;
    std::string copy_file = dir.File("COPY.DAT");
    std::remove(copy_file.c_str());
    ASSERT_EQ(Butil(dir, {"create", copy_file, "--record-length", "109"}).status, 0);
    Result again =
        Butil(dir, WithFields({"load", copy_file, "-", "--csv", "--encoding", "cp437"}, fields),
              by_key.out);
    ASSERT_EQ(again.status, 0) << again.err;
    DataFile copy;
    ASSERT_TRUE(SortedRecords(copy_file, &got, &copy, &why)) << why;
    EXPECT_TRUE(got == want) << "by key " << key << " (" << kColumns[key].field << ")";
  }
}

// Bytes that no text of their field's type loads back as are refused, naming row and column;
// nothing is written.
TEST(CsvRoundTrip, SaveRefusesBytesLoadWouldNotGiveBack) {
  struct Case {
    const char* field;
    std::string bytes;  // at offset 0 of a 8-byte record
  } cases[] = {
      {"0:4:date", std::string("\x00\x0D\xE4\x07", 4)},  // month 13
      {"0:4:lstring", std::string("\x05"
                                  "abc",
                                  4)},                    // a count beyond the field
      {"0:4:time", std::string("\x00\x00\x3C\x00", 4)},   // minute 60
      {"0:2:decimal", std::string("\x1A\x2F", 2)},        // a digit nibble of A
      {"0:2:decimal", std::string("\x12\x3C", 2)},        // sign C: load writes F
      {"0:4:float", std::string("\x00\x00\xC0\x7F", 4)},  // NaN
      {"0:1:logical", std::string("\x02", 1)},
      {"0:4:numeric", "12 4"},
      {"0:4:bfloat", std::string("\x01\x00\x00\x00", 4)},  // a zero exponent with bits set
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string file = dir.File("B.DAT");
    ASSERT_EQ(
        Butil(dir, {"create", file, "--record-length", "8", "--key", "7:1:unsigned:dup"}).status,
        0);
    std::string record = c.bytes + std::string(8 - c.bytes.size(), '\0');
    ASSERT_EQ(Butil(dir, {"load", file, "-"}, Sequential({record, std::string(8, '\0')})).status,
              0);
    Result save = Butil(dir, {"save", file, dir.File("out.csv"), "--csv", "--header", "--field",
                              "7:1:unsigned", "--field", c.field});
    EXPECT_EQ(save.status, 1) << c.field;
    EXPECT_NE(save.err.find("row 2, column 2: the bytes "), std::string::npos)
        << c.field << ": " << save.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.csv"))) << c.field;
    // As binary the same bytes go out and come back.
    Result raw = Butil(dir, {"save", file, "-", "--csv", "--field", "0:8:binary"});
    EXPECT_EQ(raw.status, 0) << raw.err;
  }
}

// A zstring is saved up to its NUL; bytes that a longer value left after it are kept, after
// the NUL, so that the record loads back whole.
TEST(CsvRoundTrip, AZstringKeepsWhatFollowsItsNul) {
  TempDir dir;
  std::string file = dir.File("Z.DAT");
  ASSERT_EQ(Butil(dir, {"create", file, "--record-length", "9", "--key", "8:1:unsigned"}).status,
            0);
  std::vector<std::string> records = {std::string("ab\0\0\0\0\0\0\1", 9),
                                      std::string("ab\0cd\0\0\0\2", 9),
                                      std::string("abcdefgh\3", 9)};
  ASSERT_EQ(Butil(dir, {"load", file, "-"}, Sequential(records)).status, 0);
  const std::vector<std::string> csv = {"--csv", "--field", "0:8:zstring", "--field",
                                        "8:1:unsigned"};
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), csv.begin(), csv.end());
    return args;
  };
  // The NUL is a control byte, which a text column carries only when asked to.
  Result refused = Butil(dir, with({"save", file, "-"}));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("row 2, column 1: the text holds the control byte 0x00"),
            std::string::npos)
      << refused.err;
  Result save = Butil(dir, with({"save", file, "-", "--encoding", "cp437"}));
  ASSERT_EQ(save.status, 0) << save.err;
  EXPECT_EQ(save.out, std::string("ab,1\nab\0cd,2\nabcdefgh,3\n", 24));
  std::string copy = dir.File("C.DAT");
  ASSERT_EQ(Butil(dir, {"create", copy, "--record-length", "9", "--key", "8:1:unsigned"}).status,
            0);
  ASSERT_EQ(Butil(dir, with({"load", copy, "-", "--encoding", "cp437"}), save.out).status, 0);
  EXPECT_EQ(Records(Butil(dir, {"save", copy, "-"}).out), records);
}

TEST(CsvRoundTrip, Utf8TextLoadsAsCodePage437AndSavesBackTheSame) {
  TempDir dir;
  std::string file = dir.File("U.DAT");
  ASSERT_EQ(Butil(dir, {"create", file, "--record-length", "20", "--key", "16:4:integer"}).status,
            0);
  const std::string csv =
      "Name,N\n\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F,1\n\"Gr\xC3\xBC\xC3\x9F"
      "e, \"\"x\"\"\",2\n";
  std::vector<std::string> fields = {"--field", "0:16:zstring", "--field", "16:4:integer"};
  std::vector<std::string> load = {"load",       file,   dir.File("in.csv"), "--csv", "--header",
                                   "--encoding", "UTF-8"};
  load.insert(load.end(), fields.begin(), fields.end());
  WriteAll(dir.File("in.csv"), csv);
  Result loaded = Butil(dir, load);
  ASSERT_EQ(loaded.status, 0) << loaded.err;
  Result raw = Butil(dir, {"save", file, "-"});
  std::vector<std::string> records = Records(raw.out);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].substr(0, 5), std::string("\x84\x94\x81\xE1\0", 5));
  EXPECT_EQ(records[1].substr(0, 11), std::string("Gr\x81\xE1"
                                                  "e, \"x\"\0",
                                                  11));

  std::vector<std::string> save = {"save",       file,    dir.File("out.csv"), "--csv",
                                   "--encoding", "UTF-8", "--header"};
  save.insert(save.end(), fields.begin(), fields.end());
  Result saved = Butil(dir, save);
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(ReadAll(dir.File("out.csv")),
            "0:16:zstring,16:4:integer\n" + csv.substr(csv.find('\n') + 1));

  // A spreadsheet's byte order mark is not text.
  std::vector<std::string> marked = {"load", file, "-", "--csv", "--encoding", "UTF-8"};
  marked.insert(marked.end(), fields.begin(), fields.end());
  Result r = Butil(dir, marked, "\xEF\xBB\xBF\xC3\xA4,3\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // Before a first column of binary bytes, in hex digits, it is no data either.
  std::string bytes = dir.File("B.DAT");
  ASSERT_EQ(Butil(dir, {"create", bytes, "--record-length", "8", "--key", "4:4:integer"}).status,
            0);
  Result binary = Butil(dir,
                        {"load", bytes, "-", "--csv", "--encoding", "UTF-8", "--field",
                         "0:4:binary", "--field", "4:4:integer"},
                        "\xEF\xBB\xBF"
                        "01,3\n");
  ASSERT_EQ(binary.status, 0) << binary.err;
  EXPECT_EQ(Records(Butil(dir, {"save", bytes, "-"}).out),
            std::vector<std::string>{std::string("\x01\0\0\0\x03\0\0\0", 8)});
}

// A character with no place on the other side is an error naming its row and column, and
// nothing is written.
TEST(CsvRoundTrip, CharactersWithoutAPlaceAreErrors) {
  TempDir dir;
  std::string file = dir.File("E.DAT");
  ASSERT_EQ(Butil(dir, {"create", file, "--record-length", "8", "--key", "4:4:integer"}).status, 0);
  ASSERT_EQ(
      Butil(dir, {"load", file, "-"},
            Sequential({std::string("ab\0\0\1\0\0\0", 8), std::string("\xCD\xCD\0\0\2\0\0\0", 8)}))
          .status,
      0);
  std::string before = ReadAll(file);
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string message;
  } cases[] = {
      {{"save", file, dir.File("out.csv"), "--encoding", "ISO-8859-1"},
       "",
       "row 2, column 1: the character 0xCD of CP437 has no place in ISO-8859-1"},
      {{"load", file, "-", "--encoding", "UTF-8"},
       "x,9\n\xE2\x82\xAC,10\n",
       "row 2, column 1: \"\xE2\x82\xAC\" holds a character with no place in CP437"},
      {{"load", file, "-", "--encoding", "UTF-8"}, "\xC3,11\n", "row 1, column 1: "},
      {{"load", file, "-", "--encoding", "NO-SUCH-CODE"}, "", "iconv knows no conversion"},
      {{"load", file, "-", "--encoding", "UTF-16"}, "", "does not write ASCII as it is"},
      {{"load", file, "-", "--encoding", "UTF-8//TRANSLIT"}, "", "is not the name of an encoding"},
  };
  for (Case& c : cases) {
    std::vector<std::string> args = c.args;
    for (const char* a : {"--csv", "--field", "0:4:zstring", "--field", "4:4:integer"}) {
      args.push_back(a);
    }
    Result r = Butil(dir, args, c.input);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(file), before);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.csv")));
}

// Without --encoding the CSV text is the locale's UTF-8 where the locale is UTF-8, and the
// bytes as they are elsewhere; in every mode save then load gives the same records back,
// binary bytes (NUL and control bytes among them) going as hex digits.
TEST(CsvRoundTrip, EveryEncodingModeGivesTheSameRecordsBack) {
  TempDir dir;
  std::string file = dir.File("M.DAT");
  const std::vector<std::string> create = {"create", "",      "--record-length",
                                           "16",     "--key", "12:4:integer"};
  auto made = [&](const std::string& path) {
    std::vector<std::string> args = create;
    args[1] = path;
    return Butil(dir, args).status == 0;
  };
  ASSERT_TRUE(made(file));
  // "Grüße" in code page 437, then binary bytes, then the key.
  std::vector<std::string> records = {std::string("Gr\x81\xE1"
                                                  "e\0\0\0\0\x01\x1A\xFF\1\0\0\0",
                                                  16),
                                      std::string("x\0\0\0\0\0\0\0\0\0\0\0\2\0\0\0", 16)};
  ASSERT_EQ(Butil(dir, {"load", file, "-"}, Sequential(records)).status, 0);
  const std::vector<std::string> fields = {"--csv",      "--field", "0:8:zstring", "--field",
                                           "8:4:binary", "--field", "12:4:integer"};
  struct Mode {
    const char* locale;
    std::vector<std::string> encoding;
    std::string first_line;
  } modes[] = {
      {"C.UTF-8",
       {},
       "Gr\xC3\xBC\xC3\x9F"
       "e,00011AFF,1\n"},
      {"C",
       {},
       "Gr\x81\xE1"
       "e,00011AFF,1\n"},
      {"C",
       {"--encoding", "UTF-8"},
       "Gr\xC3\xBC\xC3\x9F"
       "e,00011AFF,1\n"},
      {"C.UTF-8",
       {"--encoding", "cp437"},
       "Gr\x81\xE1"
       "e,00011AFF,1\n"},
      {"C.UTF-8",
       {"--encoding", "ISO-8859-1"},
       "Gr\xFC\xDF"
       "e,00011AFF,1\n"},
  };
  for (const Mode& m : modes) {
    std::vector<std::string> save = {"save", file, "-"};
    save.insert(save.end(), m.encoding.begin(), m.encoding.end());
    save.insert(save.end(), fields.begin(), fields.end());
    Result saved = Butil(dir, save, "", m.locale);
    ASSERT_EQ(saved.status, 0) << m.locale << ": " << saved.err;
    EXPECT_EQ(saved.out, m.first_line + "x,,2\n") << m.locale;
    std::string copy = dir.File("COPY.DAT");
    std::remove(copy.c_str());
    ASSERT_TRUE(made(copy));
    std::vector<std::string> load = {"load", copy, "-"};
    load.insert(load.end(), m.encoding.begin(), m.encoding.end());
    load.insert(load.end(), fields.begin(), fields.end());
    Result loaded = Butil(dir, load, saved.out, m.locale);
    ASSERT_EQ(loaded.status, 0) << m.locale << ": " << loaded.err;
    EXPECT_EQ(Records(Butil(dir, {"save", copy, "-"}).out), records) << m.locale;
  }
}

// Hex digits that are no bytes of the field, and a text field holding a control byte on save,
// are errors naming row and column; --encoding cp437 writes the text's bytes as they are.
TEST(CsvRoundTrip, BinaryHexAndControlBytesInTextAreChecked) {
  TempDir dir;
  std::string file = dir.File("H.DAT");
  ASSERT_EQ(
      Butil(dir, {"create", file, "--record-length", "8", "--variable", "--key", "4:4:integer"})
          .status,
      0);
  const std::vector<std::string> fields = {"--csv",       "--field", "0:4:binary", "--field",
                                           "4:4:integer", "--field", "8:*:binary"};
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), fields.begin(), fields.end());
    return args;
  };
  struct Case {
    std::string input;
    std::string message;
  } bad[] = {
      {"0,1,\n", "row 1, column 1: \"0\" is not the hexadecimal digits of a binary field"},
      {"GG,1,\n", "row 1, column 1: \"GG\" is not the hexadecimal digits"},
      {"0102030405,1,\n", "row 1, column 1: \"0102030405\" is not a binary of 4 bytes"},
      {"00,1,\n00,2,A\n", "row 2, column 3: \"A\" is not the hexadecimal digits"},
      {"\x01\x02,1,\n", "row 1, column 1: "},
  };
  std::string before = ReadAll(file);
  for (const Case& c : bad) {
    Result r = Butil(dir, with({"load", file, "-"}), c.input);
    EXPECT_EQ(r.status, 1) << c.input;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(file), before);
  }
  // Upper and lower case digits; the variable part keeps its trailing zero bytes.
  Result ok = Butil(dir, with({"load", file, "-"}), "00fF,1,4100\n,2,\n");
  ASSERT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(Records(Butil(dir, {"save", file, "-"}).out),
            (std::vector<std::string>{std::string("\0\xFF\0\0\1\0\0\0\x41\0", 10),
                                      std::string("\0\0\0\0\2\0\0\0", 8)}));
  Result saved = Butil(dir, with({"save", file, "-"}));
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.out, "00FF,1,4100\n,2,\n");

  // The same bytes as text: refused but for --encoding cp437, and nothing is written.
  const std::vector<std::string> text = {"--csv", "--field", "0:4:note", "--field", "4:4:integer"};
  std::vector<std::string> as_text = {"save", file, dir.File("out.csv")};
  as_text.insert(as_text.end(), text.begin(), text.end());
  for (const char* locale : {"C", "C.UTF-8"}) {
    Result r = Butil(dir, as_text, "", locale);
    EXPECT_EQ(r.status, 1) << locale;
    EXPECT_NE(r.err.find("row 1, column 1: the text holds the control byte 0x00"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("--encoding cp437"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.csv")));
  }
  as_text.push_back("--encoding");
  as_text.push_back("CP437");
  Result raw = Butil(dir, as_text, "", "C.UTF-8");
  ASSERT_EQ(raw.status, 0) << raw.err;
  EXPECT_EQ(ReadAll(dir.File("out.csv")), std::string("\0\xFF,1\n,2\n", 8));
}

}  // namespace
}  // namespace vorlent::btrieve
