// What a user browses and what a CSV file holds: `dsc` writes a description file that the
// pop-up's own reader loads, `save --view` exports a view's columns, and the columns of a CSV
// file can have another delimiter or be skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/btrieve/samples.h"
#include "tests/btrieve/temp_dir.h"
#include "tests/butil/butil_program.h"

namespace vorlent::btrieve {
namespace {

// A file of people: name (zstring 0..15), number (integer 16..19), town (string 20..29).
std::string People(const TempDir& dir) {
  std::string file = dir.File("PEOPLE.DAT");
  EXPECT_EQ(Butil(dir, {"create", file, "--record-length", "30", "--key", "0:16:zstring", "--key",
                        "16:4:integer", "--key", "20:10:string:dup"})
                .status,
            0);
  Result load = Butil(dir,
                      {"load", file, "-", "--csv", "--field", "0:16:zstring", "--field",
                       "16:4:integer", "--field", "20:10:string"},
                      "carl,3,Bern\nanna,7,Basel\nbert,-1,\"Chur; Ost\"\n");
  EXPECT_EQ(load.status, 0) << load.err;
  return file;
}

// dsc writes a description file that loads in the pop-up's reader: save --view reads it with
// that reader, and gives the key's columns in the key's order, then the other keys' text.
TEST(ViewsAndColumns, DscWritesAViewThatTheReaderLoads) {
  TempDir dir;
  std::string file = People(dir);
  Result dsc = Butil(dir, {"dsc", file, "--key", "1"});
  ASSERT_EQ(dsc.status, 0) << dsc.err;
  EXPECT_EQ(dsc.err, "");
  for (const char* line :
       {"  Data file:        \"PEOPLE.DAT\"", "  Record length:    \"30\"",
        "  Key number:       \"1\"", "  Key type:         \"1\"", "    Heading:        \"Key 1\"",
        "    Offset:         \"17\"", "    Length:         \"4\"", "    Type:           \"1\"",
        "  Window width:     \"33\"", "  Fields:           \"3\"",
        "  Field 2: key 0 (a text field of another key)"}) {
    EXPECT_NE(dsc.out.find(std::string("\n") + line), std::string::npos) << line;
  }
  WriteAll(dir.File("VLT.DSC"), dsc.out);
  Result view = Butil(dir, {"save", file, "-", "--csv", "--view", "1", "--header"});
  ASSERT_EQ(view.status, 0) << view.err;
  EXPECT_EQ(view.out, "Key 1,Key 0,Key 2\n-1,bert,Chur; Ost\n3,carl,Bern\n7,anna,Basel\n");
  // The description file is an input of the command: never written over by it.
  Result over = Butil(dir, {"save", file, dir.File("VLT.DSC"), "--csv", "--view", "1", "-f"});
  EXPECT_EQ(over.status, 1);
  EXPECT_EQ(ReadAll(dir.File("VLT.DSC")), dsc.out);
}

// dsc --typed describes the views for typed-fields = yes: number and date keys become columns,
// a date as wide as its text; without it they are left out as blanks. Its view saves and
// checks with the choice.
TEST(ViewsAndColumns, DscTypedGivesNumberAndDateColumns) {
  TempDir dir;
  std::string file = dir.File("DAYS.DAT");
  ASSERT_EQ(Butil(dir, {"create", file, "--record-length", "20", "--key", "0:10:string", "--key",
                        "10:4:date:dup", "--key", "14:2:integer:dup"})
                .status,
            0);
  ASSERT_EQ(Butil(dir,
                  {"load", file, "-", "--csv", "--field", "0:10:string", "--field", "10:4:date",
                   "--field", "14:2:integer"},
                  "one,1998-04-01,12\ntwo,1998-04-02,-3\n")
                .status,
            0);
  Result plain = Butil(dir, {"dsc", file});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(plain.out.find("  Fields:           \"1\""), std::string::npos) << plain.out;

  Result typed = Butil(dir, {"dsc", file, "--typed"});
  ASSERT_EQ(typed.status, 0) << typed.err;
  for (const char* line :
       {"  Fields:           \"3\"", "    Offset:         \"11\"",
        "    Length:         \"10\"          columns shown; its value is 4 bytes",
        "    Type:           \"3\"           date (shown as its value with typed-fields = yes)",
        "    Type:           \"1\"           integer (shown as its value"}) {
    EXPECT_NE(typed.out.find(std::string("\n") + line), std::string::npos) << line << "\n"
                                                                           << typed.out;
  }
  WriteAll(dir.File("VLT.DSC"), typed.out);
  Result view = Butil(dir, {"save", file, "-", "--csv", "--view", "1"});
  EXPECT_EQ(view.status, 0) << view.err;
  EXPECT_EQ(view.out, "one,1998-04-01,12\ntwo,1998-04-02,-3\n");
  Result check = Butil(dir, {"check", dir.File("VLT.DSC"), "--typed-fields"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out, dir.File("VLT.DSC") + ": 1 view, the pop-up opens every one\n");
}

TEST(ViewsAndColumns, DscOfTheSampleFilesLoads) {
  REQUIRE_SAMPLES();
  TempDir dir;
  struct Case {
    const char* file;
    const char* key;
    std::string first_line;  // of save --view 1 --header
  } cases[] = {
      {"GALTELA.DAT", "0", "Key 0.1,Key 0.2\n!List,DEFAULT\n"},
      {"GALTELA.DAT", "2", "Key 2,Key 0.1\nbearhug,DEFAULT\n"},
      {"MBBSEMU.DAT", "2", "Key 2,Key 0\n3444,Sysop\n"},
      {"WGSMENU2.DAT", "0", "Key 0\nAACCOUNT\n"},
      // Key 0 is an unsigned number, which the pop-up shows as blanks: key 1 is its text.
      {"fi3100.btr", "", "Key 1\n0620\n"},
  };
  for (const Case& c : cases) {
    std::string file = SamplesDir() + c.file;
    std::vector<std::string> args = {"dsc", file};
    if (*c.key) args.insert(args.end(), {"--key", c.key});
    Result dsc = Butil(dir, args);
    ASSERT_EQ(dsc.status, 0) << c.file << ": " << dsc.err;
    WriteAll(dir.File("VLT.DSC"), dsc.out);
    Result view = Butil(
        dir, {"save", file, "-", "--csv", "--view", "1", "--header", "--dsc", dir.File("VLT.DSC")});
    ASSERT_EQ(view.status, 0) << c.file << ": " << view.err;
    EXPECT_EQ(view.out.substr(0, c.first_line.size()), c.first_line) << c.file;
  }
}

// A long binary key is type 14 in VLT.DSC, as an unsigned number is: its view saves the bytes,
// as hex digits.
TEST(ViewsAndColumns, DscOfALongBinaryKeySaves) {
  TempDir dir;
  std::string file = dir.File("BIN.DAT");
  ASSERT_EQ(Butil(dir, {"create", file, "--record-length", "12", "--key", "2:10:binary"}).status,
            0);
  ASSERT_EQ(Butil(dir, {"load", file, "-"}, Sequential({"..abcdefghij"})).status, 0);
  Result dsc = Butil(dir, {"dsc", file});
  EXPECT_NE(dsc.out.find("    Type:           \"14\""), std::string::npos) << dsc.out;
  WriteAll(dir.File("VLT.DSC"), dsc.out);
  Result view = Butil(dir, {"save", file, "-", "--csv", "--view", "1"});
  EXPECT_EQ(view.status, 0) << view.err;
  EXPECT_EQ(view.out, "6162636465666768696A\n");
}

// What a description file cannot hold is said on standard error; the file still loads.
TEST(ViewsAndColumns, DscSaysWhatTheDescriptionFileCannotHold) {
  TempDir dir;
  std::string file = dir.File("TWELVE.DAT");
  std::string key;  // of twelve segments
  for (int s = 0; s < 12; ++s) key += (s ? "+" : "") + std::to_string(s) + ":1:string";
  ASSERT_EQ(Butil(dir, {"create", file, "--record-length", "40", "--key", key}).status, 0);
  Result dsc = Butil(dir, {"dsc", file});
  EXPECT_EQ(dsc.status, 0);
  EXPECT_NE(dsc.err.find("at most 10 fields"), std::string::npos) << dsc.err;
  EXPECT_NE(dsc.out.find("  Fields:           \"10\""), std::string::npos);
  WriteAll(dir.File("VLT.DSC"), dsc.out);
  Result view = Butil(dir, {"save", file, "-", "--csv", "--view", "1"});
  EXPECT_EQ(view.status, 0) << view.err;
}

// By default a view browses by the first key that starts with text, and shows after its
// columns the other keys' text fields that hold text, as far as the window goes: not one of
// blanks, of control bytes, or one wider than the window has room for.
TEST(ViewsAndColumns, DscChoosesAKeyAndColumnsThatShowText) {
  TempDir dir;
  std::string file = dir.File("PARTS.DAT");
  ASSERT_EQ(Butil(dir, {"create", file, "--record-length", "98", "--key", "0:4:unsigned", "--key",
                        "4:10:string:dup", "--key", "14:10:string:dup", "--key", "24:6:string:dup",
                        "--key", "30:60:zstring:dup", "--key", "90:8:zstring:dup"})
                .status,
            0);
  auto record = [](char number, const std::string& name, const std::string& tag) {
    std::string r(98, ' ');
    r.replace(0, 4, std::string{number, 0, 0, 0});
    r.replace(4, name.size(), name);
    r.replace(24, 6, std::string("\x01\x02\x03\x04\x05\x06", 6));
    r.replace(30, 60, std::string(59, 'x') + '\0');
    r.replace(90, 8, tag + std::string(8 - tag.size(), '\0'));
    return r;
  };
  ASSERT_EQ(Butil(dir, {"load", file, "-"},
                  Sequential({record(2, "bolt", "steel"), record(1, "nut", "brass")}))
                .status,
            0);
  Result dsc = Butil(dir, {"dsc", file});
  ASSERT_EQ(dsc.status, 0) << dsc.err;
  for (const char* line :
       {"  Key number:       \"1\"", "  Key type:         \"0\"", "  Fields:           \"2\"",
        "  Window width:     \"26\"", "  Field 2: key 5 (a text field of another key)"}) {
    EXPECT_NE(dsc.out.find(std::string("\n") + line), std::string::npos) << line << dsc.out;
  }
  WriteAll(dir.File("VLT.DSC"), dsc.out);
  Result view = Butil(dir, {"save", file, "-", "--csv", "--view", "1", "--header"});
  EXPECT_EQ(view.out, "Key 1,Key 5\nbolt,steel\nnut,brass\n") << view.err;
}

// Several files make one view each, and the pop-up opens every one.
TEST(ViewsAndColumns, DscOfSeveralFiles) {
  TempDir dir;
  std::string people = People(dir), other = dir.File("OTHER.DAT");
  ASSERT_EQ(Butil(dir, {"create", other, "--record-length", "8", "--key", "0:8:string"}).status, 0);
  ASSERT_EQ(Butil(dir, {"load", other, "-"}, Sequential({"ABCDEFGH"})).status, 0);
  Result dsc = Butil(dir, {"dsc", people, other});
  ASSERT_EQ(dsc.status, 0) << dsc.err;
  EXPECT_NE(dsc.out.find("\nViews:              \"2\""), std::string::npos) << dsc.out;
  EXPECT_NE(dsc.out.find("\nView 2\n  Name:             \"OTHER\""), std::string::npos);
  WriteAll(dir.File("VLT.DSC"), dsc.out);
  Result check = Butil(dir, {"check", dir.File("VLT.DSC")});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out, dir.File("VLT.DSC") + ": 2 views, the pop-up opens every one\n");
  Result view = Butil(dir, {"save", other, "-", "--csv", "--view", "2"});
  EXPECT_EQ(view.out, "ABCDEFGH\n") << view.err;
}

// A name that a view cannot hold is refused with the way to make it fit, and that way works.
TEST(ViewsAndColumns, DscRefusesANameLongerThanAViewHolds) {
  TempDir dir;
  std::string file = dir.File("A_LONG_NAME_FOR_DOS.DAT");
  ASSERT_EQ(Butil(dir, {"create", file, "--record-length", "8", "--key", "0:8:string"}).status, 0);
  ASSERT_EQ(Butil(dir, {"load", file, "-"}, Sequential({"ABCDEFGH"})).status, 0);
  Result dsc = Butil(dir, {"dsc", People(dir), file});
  EXPECT_EQ(dsc.status, 1);
  EXPECT_EQ(dsc.out, "");
  EXPECT_EQ(dsc.err,
            "vlt-butil: the name \"A_LONG_NAME_FOR_DOS.DAT\" is longer than the 12 characters a "
            "view holds; give the file a short name with a symbolic link beside it (ln -s "
            "'A_LONG_NAME_FOR_DOS.DAT' A_LONG_N.DAT) and describe the link (vlt-butil dsc "
            "A_LONG_N.DAT)\n");
  ASSERT_EQ(symlink("A_LONG_NAME_FOR_DOS.DAT", dir.File("A_LONG_N.DAT").c_str()), 0);
  Result link = Butil(dir, {"dsc", dir.File("A_LONG_N.DAT")});
  EXPECT_EQ(link.status, 0) << link.err;
  WriteAll(dir.File("VLT.DSC"), link.out);
  EXPECT_EQ(Butil(dir, {"check", dir.File("VLT.DSC")}).status, 0);
}

// save --view takes the fields (offsets from 1), headings and key of one view of a
// description file written by hand.
TEST(ViewsAndColumns, SaveTakesTheFieldsHeadingsAndKeyOfAView) {
  TempDir dir;
  std::string file = People(dir);
  WriteAll(
      dir.File("my.dsc"),
      "\"2\" \"2\"\n"
      "\"By name\" \"PEOPLE.DAT\" \"30\" \"0\" \"11\" \"1\" \"40\" \"10\" \"1\"\n"
      "  \"Name\" \"1\" \"16\" \"11\"\n"
      "\"By town\" \"PEOPLE.DAT\" \"30\" \"2\" \"0\" \"1\" \"40\" \"10\" \"3\"\n"
      "  \"Town\" \"21\" \"10\" \"0\"  \"Who\" \"1\" \"16\" \"11\"  \"No.\" \"17\" \"4\" \"1\"\n");
  Result r = Butil(dir, {"save", file, "-", "--csv", "--view", "2", "--dsc", dir.File("my.dsc"),
                         "--header", "--delimiter", ";"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Town;Who;No.\nBasel;anna;7\nBern;carl;3\n\"Chur; Ost\";bert;-1\n");
  EXPECT_EQ(r.err, "");
  // --key orders by another key than the view's.
  Result by_number = Butil(
      dir, {"save", file, "-", "--csv", "--view", "2", "--dsc", dir.File("my.dsc"), "--key", "1"});
  EXPECT_EQ(by_number.out, "Chur; Ost,bert,-1\nBern,carl,3\nBasel,anna,7\n");
  // load --view reads the same columns back.
  std::string copy = dir.File("COPY.DAT");
  ASSERT_EQ(Butil(dir, {"create", copy, "--record-length", "30", "--key", "16:4:integer"}).status,
            0);
  Result load = Butil(dir,
                      {"load", copy, "-", "--csv", "--view", "2", "--dsc", dir.File("my.dsc"),
                       "--header", "--delimiter", ";"},
                      r.out);
  ASSERT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(Butil(dir, {"save", copy, "-"}).out, Butil(dir, {"save", file, "-", "--key", "1"}).out);

  struct Bad {
    std::string dsc;
    std::string view;
    std::string message;
  } bad[] = {
      {"\"1\" \"1\" \"v\" \"F\" \"30\" \"0\" \"0\" \"1\" \"40\" \"10\" \"1\" \"h\" \"1\" \"4\" "
       "\"17\"",
       "1", "view 1, field 1: type 17 has no text vlt-butil converts"},
      {"\"1\" \"1\" \"v\" \"F\" \"30\" \"0\" \"0\" \"1\" \"40\" \"10\" \"1\" \"h\" \"1\" \"3\" "
       "\"2\"",
       "1", "view 1, field 1: a field of type float is 4 or 8 bytes long"},
      {"\"1\" \"1\" \"v\" \"F\" \"30\" \"0\" \"0\" \"1\" \"40\" \"10\" \"1\" \"h\" \"1\" \"4\" "
       "\"0\"",
       "2", "has 1 view, no view 2"},
      {"\"1\" \"1\" \"v\" \"F\" \"30\" \"0\" \"0\" \"1\" \"4\" \"10\" \"1\" \"h\" \"1\" \"4\" "
       "\"0\"",
       "1", "VLT.DSC:1:34: window width \"4\" is outside 26 to 70"},
  };
  // A view of another data file is most likely the wrong view: said, and done as asked.
  WriteAll(dir.File("VLT.DSC"),
           "\"1\" \"1\" \"v\" \"parts.btr\" \"30\" \"0\" \"0\" \"1\" \"40\" \"10\" \"1\" \"h\" "
           "\"17\" \"4\" \"1\"");
  Result other = Butil(dir, {"save", file, "-", "--csv", "--view", "1"});
  EXPECT_EQ(other.status, 0);
  EXPECT_EQ(other.out, "7\n-1\n3\n");  // by key 0, the name
  EXPECT_NE(
      other.err.find("view 1 of " + dir.File("VLT.DSC") + " is of \"parts.btr\", not PEOPLE.DAT"),
      std::string::npos)
      << other.err;
  for (const Bad& b : bad) {
    WriteAll(dir.File("VLT.DSC"), b.dsc);
    Result e = Butil(dir, {"save", file, "-", "--csv", "--view", b.view});
    EXPECT_EQ(e.status, 1) << b.message;
    EXPECT_NE(e.err.find(b.message), std::string::npos) << e.err;
    EXPECT_EQ(e.out, "");
  }
}

// A column can be skipped on load and is left empty on save; the delimiter can be another
// character, and a value holding it is quoted.
TEST(ViewsAndColumns, DelimiterAndSkippedColumns) {
  TempDir dir;
  std::string file = dir.File("S.DAT");
  ASSERT_EQ(Butil(dir, {"create", file, "--record-length", "12", "--key", "8:4:integer"}).status,
            0);
  Result load = Butil(dir,
                      {"load", file, "-", "--csv", "--delimiter", ";", "--field", "skip", "--field",
                       "8:4:integer", "--field", "0:8:string"},
                      "ignored;1;a,b\n\"x;y\";2;\"c;d\"\n;3;\n");
  ASSERT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(Records(Butil(dir, {"save", file, "-"}).out),
            (std::vector<std::string>{std::string("a,b     \1\0\0\0", 12),
                                      std::string("c;d     \2\0\0\0", 12),
                                      std::string("        \3\0\0\0", 12)}));
  Result tab = Butil(dir, {"save", file, "-", "--csv", "--delimiter", "\\t", "--field", "skip",
                           "--field", "0:8:string", "--field", "8:4:integer"});
  EXPECT_EQ(tab.out, "\ta,b\t1\n\tc;d\t2\n\t\t3\n");
  // A row of one empty column is quoted, so that it does not read as a blank line.
  Result lone = Butil(dir, {"save", file, "-", "--csv", "--field", "0:8:string"});
  EXPECT_EQ(lone.out, "\"a,b\"\nc;d\n\"\"\n");
  std::string copy = dir.File("C.DAT");
  ASSERT_EQ(Butil(dir, {"create", copy, "--record-length", "12"}).status, 0);
  Result back = Butil(dir, {"load", copy, "-", "--csv", "--field", "0:8:string"}, lone.out + "\n");
  EXPECT_EQ(back.status, 0) << back.err;
  Result stat = Butil(dir, {"stat", copy});
  EXPECT_NE(stat.out.find("Records: 3\n"), std::string::npos) << stat.out;
}

// The heading line is the first line that is not blank, wherever blank lines put it; an
// unended quote is reported at the line where it opened.
TEST(ViewsAndColumns, HeadingAfterBlankLinesAndAnUnendedQuote) {
  TempDir dir;
  std::string file = dir.File("H.DAT");
  ASSERT_EQ(Butil(dir, {"create", file, "--record-length", "8", "--key", "0:4:string"}).status, 0);
  const std::vector<std::string> csv = {"--csv",      "--header", "--field",
                                        "0:4:string", "--field",  "4:4:string"};
  std::vector<std::string> load = {"load", file, "-"};
  load.insert(load.end(), csv.begin(), csv.end());
  Result r = Butil(dir, load, "\n\r\nName,Note\nabc,x\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Records(Butil(dir, {"save", file, "-"}).out),
            (std::vector<std::string>{std::string("abc x   ", 8)}));

  Result open = Butil(dir, load, "Name,Note\nabd,y\n\"zz,\"\"w\n\nend\n");
  EXPECT_EQ(open.status, 1);
  EXPECT_NE(open.err.find("line 3: a quoted field does not end"), std::string::npos) << open.err;
}

TEST(ViewsAndColumns, CsvCommandLinesThatDoNotGoTogether) {
  TempDir dir;
  std::string file = People(dir);
  std::vector<std::vector<std::string>> cases = {
      {"save", file, "-", "--field", "0:4:string"},
      {"save", file, "-", "--csv"},
      {"save", file, "-", "--csv", "--view", "1", "--field", "0:4:string"},
      {"save", file, "-", "--csv", "--field", "0:4:string", "--dsc", "x"},
      {"save", file, "-", "--csv", "--view", "11"},
      {"save", file, "-", "--csv", "--field", "0:4:string", "--delimiter", "ab"},
      {"save", file, "-", "--csv", "--field", "0:4:string", "--delimiter", "\""},
      {"save", file, "-", "--csv", "--field", "0:3:float"},
      {"save", file, "-", "--csv", "--field", "0:*:integer"},
      {"load", file, "-", "--encoding", "UTF-8"},
      {"load", file, "-", "--csv", "--field"},
      {"dsc", file, "--key", "24"},
      {"dsc"},
      {"dsc", file, file, file, file, file, file, file, file, file, file, file},
  };
  for (const auto& args : cases) {
    Result r = Butil(dir, args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_NE(r.err.find("vlt-butil: "), std::string::npos);
    EXPECT_EQ(r.out, "");
  }
}

// A field that runs to the end of each record carries the variable part of variable-length
// records; its line ends go as they are with --encoding cp437.
TEST(ViewsAndColumns, AFieldToTheEndOfTheRecord) {
  TempDir dir;
  std::string file = dir.File("V.DAT");
  ASSERT_EQ(
      Butil(dir, {"create", file, "--variable", "--record-length", "4", "--key", "0:4:integer"})
          .status,
      0);
  std::vector<std::string> records = {std::string("\1\0\0\0", 4),
                                      std::string("\2\0\0\0tail, \"quoted\"\r\n  ", 22)};
  ASSERT_EQ(Butil(dir, {"load", file, "-"}, Sequential(records)).status, 0);
  Result save = Butil(dir, {"save", file, "-", "--csv", "--encoding", "cp437", "--field",
                            "0:4:integer", "--field", "4:*:string"});
  ASSERT_EQ(save.status, 0) << save.err;
  EXPECT_EQ(save.out, "1,\n2,\"tail, \"\"quoted\"\"\r\n  \"\n");
  std::string copy = dir.File("W.DAT");
  ASSERT_EQ(
      Butil(dir, {"create", copy, "--variable", "--record-length", "4", "--key", "0:4:integer"})
          .status,
      0);
  ASSERT_EQ(Butil(dir,
                  {"load", copy, "-", "--csv", "--encoding", "cp437", "--field", "0:4:integer",
                   "--field", "4:*:string"},
                  save.out)
                .status,
            0);
  Result back = Butil(dir, {"save", copy, "-"});
  EXPECT_EQ(Records(back.out), records);
}

}  // namespace
}  // namespace vorlent::btrieve
