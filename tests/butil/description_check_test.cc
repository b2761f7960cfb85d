// vlt-butil check: each mistake of a description file named by line, column and value, each
// view opened as the pop-up opens it, and the exit status saying whether every view opens.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/btrieve/temp_dir.h"
#include "tests/butil/butil_program.h"

namespace vorlent::btrieve {
namespace {

// A file of people: name (zstring 0..15), number (integer 16..19), town (string 20..29).
void People(const TempDir& dir, const std::string& name = "PEOPLE.DAT") {
  std::string file = dir.File(name);
  ASSERT_EQ(Butil(dir, {"create", file, "--record-length", "30", "--key", "0:16:zstring", "--key",
                        "16:4:integer"})
                .status,
            0);
  ASSERT_EQ(Butil(dir,
                  {"load", file, "-", "--csv", "--field", "0:16:zstring", "--field", "16:4:integer",
                   "--field", "20:10:string"},
                  "carl,3,Bern\nanna,7,Basel\n")
                .status,
            0);
}

// The values of one view, one line each, so that a value's line is its place in this list
// plus the two lines of the file's head: name 3, data file 4, record length 5, key number 6,
// key type 7, paste field 8, width 9, rows 10, field count 11, then per field heading,
// offset, length and type.
struct View {
  std::string name = "People", file = "PEOPLE.DAT", record = "30", key = "0", key_type = "11",
              paste = "1", width = "40", rows = "10";
  std::vector<std::vector<std::string>> fields = {{"Name", "1", "16", "11"}};
};

std::string Dsc(const std::vector<View>& views) {
  std::string out = "\"1\"\n\"" + std::to_string(views.size()) + "\"\n";
  auto line = [&](const std::string& v) { out += "\"" + v + "\"\n"; };
  for (const View& v : views) {
    for (const std::string& s :
         {v.name, v.file, v.record, v.key, v.key_type, v.paste, v.width, v.rows}) {
      line(s);
    }
    line(std::to_string(v.fields.size()));
    for (const auto& f : v.fields) {
      for (const std::string& s : f) line(s);
    }
  }
  return out;
}

TEST(DescriptionCheck, AGoodFileOpensEveryView) {
  TempDir dir;
  People(dir);
  View second;
  second.key = "1";
  second.key_type = "1";
  WriteAll(dir.File("VLT.DSC"), Dsc({View(), second}));
  Result r = Butil(dir, {"check", dir.File("VLT.DSC")});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, dir.File("VLT.DSC") + ": 2 views, the pop-up opens every one\n");
  EXPECT_EQ(r.err, "");
}

// Each mistake, the line that names it (after "VLT.DSC:"), and whether the pop-up still opens
// every view.
TEST(DescriptionCheck, EachMistakeIsNamed) {
  struct Case {
    const char* what;
    std::string dsc;
    std::string line;
    int status;
  };
  auto with = [](auto change) {
    View v;
    change(v);
    return Dsc({v});
  };
  std::vector<Case> cases = {
      {"a width outside its limits", with([](View& v) { v.width = "99"; }),
       "9:1: window width \"99\" is outside 26 to 70", 1},
      {"a field's length", with([](View& v) { v.fields[0][2] = "256"; }),
       "14:1: field 1 length \"256\" is outside 1 to 255", 1},
      {"a quote left out: the values go out of step",
       "\"1\" \"1\" \"v\" \"PEOPLE.DAT\" \"30 \"0\" \"0\" \"1\" \"40\" \"10\" \"1\" \"h\" \"1\" "
       "\"4\" \"0\"",
       "1:45: window width \" \" is outside 26 to 70 (it holds no number: is a quote missing or "
       "extra before it?)",
       1},
      {"a file that ends early", Dsc({View()}).substr(0, 20),
       "4:4: the file ends where the record length should stand", 1},
      {"a data file name of 13 characters", with([](View& v) { v.file = "PEOPLE.DAT.BK"; }),
       "4:1: data file name \"PEOPLE.DAT.BK\" is longer than 12 characters; the pop-up opens "
       "\"PEOPLE.DAT.B\"",
       1},
      {"the wrong case of the data file's name", with([](View& v) { v.file = "people.dat"; }),
       "4:1: data file \"people.dat\" does not exist beside " + std::string("DIR") +
           "VLT.DSC (\"PEOPLE.DAT\" differs only in case); the pop-up shows \"Btrieve error "
           "code (12), during Open.\"",
       1},
      {"no data file name", with([](View& v) { v.file = ""; }),
       "4:1: the data file name is empty; the pop-up shows \"Btrieve error code (30), during "
       "Open.\"",
       1},
      {"a key the file does not have", with([](View& v) { v.key = "5"; }),
       "6:1: key number \"5\": PEOPLE.DAT has no such key; the pop-up shows \"Btrieve error code "
       "(6), during Get Last.\"",
       1},
      {"another record length", with([](View& v) { v.record = "20"; }),
       "5:1: warning: record length \"20\" is not the file's 30", 0},
      {"another key type", with([](View& v) { v.key_type = "0"; }),
       "7:1: warning: key type \"0\" is not the type of key 0, 11 (zstring)", 0},
      {"a paste field beyond the fields", with([](View& v) { v.paste = "2"; }),
       "8:1: warning: paste field \"2\" is beyond the view's 1 field: Enter pastes nothing", 0},
      {"a field of a type shown as blanks", with([](View& v) {
         v.fields.push_back({"No.", "17", "4", "1"});
       }),
       "19:1: warning: field 2 type \"1\" shows as blanks", 0},
      {"a field beyond the record", with([](View& v) {
         v.fields.push_back({"Town", "21", "20", "0"});
       }),
       "17:1: warning: field 2 (offset 21, length 20) ends at byte 40, beyond the 30 bytes of "
       "each record",
       0},
  };
  TempDir dir;
  People(dir);
  for (Case& c : cases) {
    size_t at = c.line.find("DIR");
    if (at != std::string::npos) c.line.replace(at, 3, dir.File(""));
    WriteAll(dir.File("VLT.DSC"), c.dsc);
    Result r = Butil(dir, {"check", dir.File("VLT.DSC")});
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find(dir.File("VLT.DSC") + ":" + c.line), std::string::npos) << c.what << "\n"
                                                                                 << r.out;
    EXPECT_EQ(r.err, "") << c.what;
  }
}

// With --typed-fields the file is checked as the pop-up reads and shows it when typed fields
// are chosen: number fields are no longer blanks, a type may carry decimal places, and what
// cannot show its value is named.
TEST(DescriptionCheck, TypedFieldsAreCheckedAsThePopupShowsThem) {
  struct Case {
    const char* what;
    std::vector<std::string> field;  // a second field
    std::vector<std::string> args;
    std::string line;  // after "VLT.DSC:", or empty: every view opens without a word
    int status;
  } cases[] = {
      {"a number field", {"No.", "17", "4", "1"}, {"--typed-fields"}, "", 0},
      {"the same without the choice",
       {"No.", "17", "4", "1"},
       {},
       "19:1: warning: field 2 type "
       "\"1\" shows as blanks",
       0},
      {"decimal places", {"Sum", "21", "5", "5.2"}, {"--typed-fields"}, "", 0},
      {"decimal places beyond any field's",
       {"Sum", "21", "5", "5.70"},
       {"--typed-fields"},
       "19:1: field 2 type \"5.70\": the decimal places after its point are 0 to 63",
       1},
      {"a float of 3 bytes",
       {"F", "17", "3", "2"},
       {"--typed-fields"},
       "19:1: warning: field 2 type \"2\" shows as blanks: 3 bytes are no value of its type",
       0},
      {"a date narrower than its text",
       {"D", "17", "4", "3"},
       {"--typed-fields"},
       "19:1: warning: field 2 (length 4) is narrower than the 10 characters of its values",
       0},
  };
  TempDir dir;
  People(dir);
  for (const Case& c : cases) {
    View v;
    v.fields.push_back(c.field);
    WriteAll(dir.File("VLT.DSC"), Dsc({v}));
    std::vector<std::string> args = {"check", dir.File("VLT.DSC")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = Butil(dir, args);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out;
    if (c.line.empty()) {
      EXPECT_EQ(r.out, dir.File("VLT.DSC") + ": 1 view, the pop-up opens every one\n") << c.what;
    } else {
      EXPECT_NE(r.out.find(dir.File("VLT.DSC") + ":" + c.line), std::string::npos) << c.what << "\n"
                                                                                   << r.out;
    }
  }
}

// The mistake the reader stops at comes first, then those of the views read before it; an
// empty data file does not open, since the pop-up takes the position of its last record.
TEST(DescriptionCheck, ViewsBeforeTheStopAreCheckedToo) {
  TempDir dir;
  People(dir);
  ASSERT_EQ(Butil(dir, {"create", dir.File("EMPTY.DAT"), "-r", "8", "-k", "0:8:string"}).status, 0);
  View empty;
  empty.file = "EMPTY.DAT";
  empty.record = "8";
  empty.key_type = "0";
  empty.fields = {{"Name", "1", "8", "0"}};
  View bad;
  bad.rows = "16";
  WriteAll(dir.File("VLT.DSC"), Dsc({empty, bad}));
  Result r = Butil(dir, {"check", dir.File("VLT.DSC")});
  EXPECT_EQ(r.status, 1);
  std::string path = dir.File("VLT.DSC");
  EXPECT_EQ(r.out, path + ":23:1: window rows \"16\" is outside 2 to 15\n" + path +
                       ":4:1: view 1 does not open (EMPTY.DAT holds no records); the pop-up shows "
                       "\"Btrieve error code (8), during Get Position.\"\n");
}

TEST(DescriptionCheck, AMissingFileAndCommandLines) {
  TempDir dir;
  Result none = Butil(dir, {"check", dir.File("vlt.dsc")});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "cannot read " + dir.File("vlt.dsc") + ": No such file or directory\n");
  // The pop-up reads VLT.DSC by that name only.
  WriteAll(dir.File("vlt.dsc"), Dsc({View()}));
  Result other = Butil(dir, {"check", dir.File("VLT.DSC")});
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.out.find("(\"vlt.dsc\" differs only in case)"), std::string::npos) << other.out;
  // A FIFO is not read, so nothing waits for a writer.
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  Result fifo = Butil(dir, {"check", dir.File("fifo")});
  EXPECT_EQ(fifo.status, 1);
  EXPECT_EQ(fifo.out, "cannot read " + dir.File("fifo") + ": not a regular file\n");
  Result extra = Butil(dir, {"check", "a", "b"});
  EXPECT_EQ(extra.status, 2);
  EXPECT_NE(extra.err.find("check: unexpected \"b\""), std::string::npos) << extra.err;
}

}  // namespace
}  // namespace vorlent::btrieve
