// Reading VLT.DSC into the view table: every limit, the cutting of texts, the 41/42-character
// rule, the text-mode stream, and the file closed whatever happens.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/pc/simulated_pc.h"
#include "tests/support/description_dir.h"
#include "views/description_report.h"
#include "views/view_table.h"

namespace vorlent::testing {
namespace {

using enum DescriptionValue;

// A value's position in OneViewValues(), which lists the file's values in the reader's order.
int Position(DescriptionValue v) {
  return static_cast<int>(v) - static_cast<int>(DescriptionValue::kDefaultView);
}

std::string OneViewWith(DescriptionValue at, const std::string& value) {
  std::vector<std::string> values = OneViewValues();
  values[static_cast<size_t>(Position(at))] = value;
  return Quoted(values);
}

// The values of the one-view file before `end`.
std::string FirstValues(DescriptionValue end) {
  std::vector<std::string> values = OneViewValues();
  values.resize(static_cast<size_t>(Position(end)));
  return Quoted(values);
}

// The values of the one-view file from `first` on.
std::string ValuesFrom(DescriptionValue first) {
  std::vector<std::string> values = OneViewValues();
  values.erase(values.begin(), values.begin() + Position(first));
  return Quoted(values);
}

// Every slot of the table filled with a mark, so that a test sees what the load left alone.
void MarkTable() {
  std::memset(&TheViewTable, 0x5A, sizeof TheViewTable);
  BindViewTable();
}

// Two of the fill bytes read as one int16_t, 23130 in either byte order. No test file holds that
// number, so finding it in a slot means the load did not store there.
constexpr int16_t kMark = 0x5A5A;

// Views and fields count from 0 here, while the view number stored in the table starts at 1:
// View(2) is the third view of the file.
const ViewDescription& View(int i) {
  return TheViewTable.views[i];
}
const FieldDescription& Field(int i, int j) {
  return TheViewTable.views[i].fields[j];
}

class DescriptionFileTest : public ::testing::Test {
 protected:
  // The table is global and outlives the fixture, so it is marked again before each test. Tests
  // that load several files in a loop must also call MarkTable for each case, or a value left by
  // the previous case could pass for a new one.
  void SetUp() override {
    BindPc(pc_);
    MarkTable();
  }
  // Replaces the description file and loads it. The count of open files is checked here, so
  // successful and failing loads alike prove that the file was closed. A non-fatal EXPECT still
  // lets the result reach the caller.
  int16_t Load(const std::string& bytes) {
    dir_.Write(bytes);
    int16_t result = LoadDescriptionFile();
    EXPECT_EQ(pc_.open_text_files(), 0) << "description file left open";
    return result;
  }

  SimulatedPc pc_;
  DescriptionDir dir_;
};

TEST_F(DescriptionFileTest, OneViewOfOneFieldLoads) {
  // Fatal on failure, since the comparisons below would only be looking at marks or at a
  // half-filled table.
  ASSERT_EQ(Load(Quoted(OneViewValues())), 0);
  EXPECT_EQ(TheViewTable.defaultViewNumber, 1);
  EXPECT_EQ(TheViewTable.viewCount, 1);
  EXPECT_STREQ(View(0).name, "Customers");
  EXPECT_STREQ(View(0).dataFileName, "CUST.BTR");
  EXPECT_EQ(View(0).recordLength, 128);
  EXPECT_EQ(View(0).keyNumber, 0);
  EXPECT_EQ(View(0).keyType, 0);
  EXPECT_EQ(View(0).pasteField, 1);
  EXPECT_EQ(View(0).windowWidth, 40);
  EXPECT_EQ(View(0).windowRows, 10);
  EXPECT_EQ(View(0).fieldCount, 1);
  EXPECT_STREQ(Field(0, 0).heading, "Name");
  EXPECT_EQ(Field(0, 0).offset, 1);
  EXPECT_EQ(Field(0, 0).length, 30);
  EXPECT_EQ(Field(0, 0).type, 0);
  // Slots beyond the counts keep what they held.
  EXPECT_EQ(Field(0, 1).offset, kMark);
  EXPECT_EQ(View(1).recordLength, kMark);
}

TEST_F(DescriptionFileTest, Limits) {
  struct Case {
    DescriptionValue at;
    std::string value;
    int16_t result;
    int16_t stored;  // what the field holds afterwards
  } cases[] = {
      {kDefaultView, "0", 1, 0},
      {kDefaultView, "11", 1, 11},
      {kDefaultView, "10", 0, 10},
      {kViewCount, "0", 1, 0},
      {kViewCount, "11", 1, 11},
      {kRecordLength, "  12", 0, 12},
      {kRecordLength, "\t\n12", 0, 12},
      {kRecordLength, "12abc", 0, 12},
      {kRecordLength, "+12", 0, 12},
      {kRecordLength, "abc", 1, 0},
      {kRecordLength, "- 12", 1, 0},
      {kRecordLength, "4096", 0, 4096},
      {kRecordLength, "4097", 1, 4097},
      {kRecordLength, "0", 1, 0},
      {kRecordLength, "99999999999999999999", 1, INT16_MAX},
      {kRecordLength, "65537", 1, INT16_MAX},
      {kKeyNumber, "abc", 0, 0},
      {kKeyNumber, "-1", 1, -1},
      {kKeyNumber, "23", 0, 23},
      {kKeyNumber, "24", 1, 24},
      {kKeyType, "20", 0, 20},
      {kKeyType, "21", 1, 21},
      {kPasteField, "10", 0, 10},
      {kPasteField, "11", 1, 11},
      {kWindowWidth, "25", 1, 25},
      {kWindowWidth, "26", 0, 26},
      {kWindowWidth, "70", 0, 70},
      {kWindowWidth, "71", 1, 71},
      {kWindowRows, "1", 1, 1},
      {kWindowRows, "2", 0, 2},
      {kWindowRows, "15", 0, 15},
      {kWindowRows, "16", 1, 16},
      {kFieldCount, "0", 1, 0},
      {kFieldCount, "11", 1, 11},
      {kOffset, "4096", 0, 4096},
      {kOffset, "4097", 1, 4097},
      {kOffset, "0", 1, 0},
      {kLength, "255", 0, 255},
      {kLength, "256", 1, 256},
      {kLength, "0", 1, 0},
      {kType, "xyz", 0, 0},
      {kType, "21", 1, 21},
      {kType, "-32769", 1, INT16_MIN},
      {kRecordLength, std::string(37, '0') + "1234", 0, 1234},  // 41 characters, read whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("value " + std::to_string(Position(c.at)) + " = \"" + c.value + "\"");
    MarkTable();
    EXPECT_EQ(Load(OneViewWith(c.at, c.value)), c.result);
    const int16_t* fields[] = {&TheViewTable.defaultViewNumber,
                               &TheViewTable.viewCount,
                               nullptr,
                               nullptr,
                               &View(0).recordLength,
                               &View(0).keyNumber,
                               &View(0).keyType,
                               &View(0).pasteField,
                               &View(0).windowWidth,
                               &View(0).windowRows,
                               &View(0).fieldCount,
                               nullptr,
                               &Field(0, 0).offset,
                               &Field(0, 0).length,
                               &Field(0, 0).type};
    EXPECT_EQ(*fields[Position(c.at)], c.stored);
  }
}

// A failed load is not rolled back: 30 is above the key type's limit of 20, yet it stays in the
// table, so after a result of 1 the contents are partly new and partly old.
TEST_F(DescriptionFileTest, FailedLoadKeepsWhatWasReadAndStopsAtTheFailure) {
  // The key type fails: everything before it is stored, the failing value too, nothing after.
  EXPECT_EQ(Load(OneViewWith(kKeyType, "30")), 1);
  EXPECT_STREQ(View(0).name, "Customers");
  EXPECT_EQ(View(0).recordLength, 128);
  EXPECT_EQ(View(0).keyType, 30);
  EXPECT_EQ(View(0).pasteField, kMark);
  EXPECT_EQ(Field(0, 0).offset, kMark);
}

// Unlike "abc", which reads as 0 and is stored before the range check, a value with no characters
// leaves its slot untouched.
TEST_F(DescriptionFileTest, EmptyNumberFailsWithoutBeingStored) {
  EXPECT_EQ(Load(OneViewWith(kWindowRows, "")), 1);
  EXPECT_EQ(View(0).windowWidth, 40);
  EXPECT_EQ(View(0).windowRows, kMark);
}

TEST_F(DescriptionFileTest, TextsAreCutSilently) {
  struct Case {
    DescriptionValue at;
    std::string value;
    const char* stored;
  } cases[] = {
      {kName, std::string(25, 'n'), "nnnnnnnnnnnnnnnnnnnn"},
      {kName, std::string(20, 'n'), "nnnnnnnnnnnnnnnnnnnn"},
      {kName, "", ""},
      {kDataFileName, "ABCDEFGH.BTRX", "ABCDEFGH.BTR"},
      {kDataFileName, std::string(14, 'd'), "dddddddddddd"},
      {kHeading, std::string(16, 'h'), "hhhhhhhhhhhhhhh"},
      {kHeading, "", ""},
      {kName, std::string(41, 'w'), "wwwwwwwwwwwwwwwwwwww"},  // 41 characters are read whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    MarkTable();
    EXPECT_EQ(Load(OneViewWith(c.at, c.value)), 0);
    const char* texts[] = {nullptr, nullptr, View(0).name, View(0).dataFileName,
                           nullptr, nullptr, nullptr,      nullptr,
                           nullptr, nullptr, nullptr,      Field(0, 0).heading};
    EXPECT_STREQ(texts[Position(c.at)], c.stored);
    EXPECT_EQ(Field(0, 0).type, 0) << "read in step to the end";
  }
}

TEST_F(DescriptionFileTest, ValueOf42CharactersPutsTheReadingOutOfStep) {
  // The 42nd character ends the value; its closing quote then opens the next value, which is
  // the line break before "CUST.BTR", and the record length reads as the next line break.
  for (int length : {42, 43, 60}) {
    // Characters after the 42nd lie outside any value and are skipped up to the closing quote, so
    // lengths 43 and 60 end just as 42 does.
    SCOPED_TRACE(length);
    MarkTable();
    EXPECT_EQ(Load(OneViewWith(kName, std::string(static_cast<size_t>(length), 'x'))), 1);
    EXPECT_STREQ(View(0).name, "xxxxxxxxxxxxxxxxxxxx");
    EXPECT_STREQ(View(0).dataFileName, "\n");
    // A line break holds no digits and reads as 0, which is below the smallest record length, so
    // the load stops here.
    EXPECT_EQ(View(0).recordLength, 0);
  }
}

TEST_F(DescriptionFileTest, LongNumberIsCutTo40CharactersAndTheRestReadsOutOfStep) {
  // 42 characters: "12" ends the first 40. Then every closing quote opens a value, so the
  // line breaks between values are read: key number, key type and paste field as 0 (accepted)
  // and the window width as 0, which fails.
  EXPECT_EQ(Load(OneViewWith(kRecordLength, std::string(38, '0') + "1234")), 1);
  // The 40 characters kept are 38 zeros and "12", so the number is 12 and not 1234. With one zero
  // fewer the value has 41 characters and is read whole, as in Limits.
  EXPECT_EQ(View(0).recordLength, 12);
  EXPECT_EQ(View(0).keyNumber, 0);
  EXPECT_EQ(View(0).keyType, 0);
  EXPECT_EQ(View(0).pasteField, 0);
  // The smallest width accepted is 26, so the 0 is stored and then refused, and the window rows
  // are never reached.
  EXPECT_EQ(View(0).windowWidth, 0);
  EXPECT_EQ(View(0).windowRows, kMark);
}

TEST_F(DescriptionFileTest, ValueOf42CharactersCanLeaveTheRestReadable) {
  // The long heading's tail is skipped and its closing quote opens the next value, so "12",
  // written outside quotes, becomes the offset.
  std::string file = FirstValues(kHeading) + "\"" + std::string(45, 'h') + "\"12\" \"9\" \"0\"";
  // Of the 45 characters 42 are read and three skipped. The quote after them opens "12" and the
  // next one closes it, so from "9" on the quotes pair up again. The load succeeds, and nothing
  // tells the caller that the heading was too long.
  EXPECT_EQ(Load(file), 0);
  EXPECT_EQ(std::string(Field(0, 0).heading), std::string(15, 'h'));
  EXPECT_EQ(Field(0, 0).offset, 12);
  EXPECT_EQ(Field(0, 0).length, 9);
  EXPECT_EQ(Field(0, 0).type, 0);
}

// Text outside quotes is skipped, so remarks, blank lines and several values on one line all load.
// A quote inside a remark would open a value. A last value without its closing quote fails, even
// though its digit is there.
TEST_F(DescriptionFileTest, LayoutRemarksAndTextMode) {
  struct Case {
    const char* name;
    std::string file;
    int16_t result;
  } cases[] = {
      {"remarks on their own lines and after values",
       "Vorlent views\n\"1\" default view\n\"1\" views\n\nview 1:\n\"Customers\" \"CUST.BTR\"\n"
       "\"128\" record length\n\"0\"\"0\"\"1\" key, key type, paste field\n\"40\" \"10\" \"1\"\n"
       "field 1: \"Name\" \"1\" \"30\" \"0\" the end\n",
       0},
      {"carriage returns are dropped, inside values too",
       "\"1\"\r\n\"1\"\r\n\"Cus\rtomers\"\r\n\"CUST.BTR\"\r\n\"12\r8\"\r\n\"0\"\r\n\"0\"\r\n"
       "\"1\"\r\n\"40\"\r\n\"10\"\r\n\"1\"\r\n\"Name\"\r\n\"1\"\r\n\"30\"\r\n\"0\"\r\n",
       0},
      {"anything after the last value is not read", Quoted(OneViewValues()) + "\"junk", 0},
      {"empty file", "", 1},
      {"no quote at all", "1 1 Customers CUST.BTR 128 0 0 1 40 10 1 Name 1 30 0\n", 1},
      {"ends inside the last value", FirstValues(kType) + "\"0", 1},
      {"ends before the last value", FirstValues(kType), 1},
      {"Ctrl-Z before the last value", FirstValues(kType) + "\x1A\"0\"\n", 1},
      {"Ctrl-Z after the last value", Quoted(OneViewValues()) + "\x1A garbage \"", 0},
      {"NUL bytes between values",
       FirstValues(kViewCount) + std::string(3, '\0') + ValuesFrom(kViewCount), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkTable();
    EXPECT_EQ(Load(c.file), c.result);
    // The successful files spell the same values in different layouts, so they must give the same
    // table: "Cus\rtomers" has to arrive as Customers and "12\r8" as 128.
    if (c.result == 0) {
      EXPECT_STREQ(View(0).name, "Customers");
      EXPECT_EQ(View(0).recordLength, 128);
      EXPECT_EQ(Field(0, 0).type, 0);
    }
  }
}

TEST_F(DescriptionFileTest, CtrlZEndsTheFileAndLaterValuesReadEmpty) {
  // After the Ctrl-Z the data file name reads empty (accepted) and the record length fails.
  std::string file = "\"1\"\"1\"\"Customers\"\x1A\"CUST.BTR\"\"128\"";
  EXPECT_EQ(Load(file), 1);
  EXPECT_STREQ(View(0).name, "Customers");
  // The empty name is really written over the mark, while the empty number after it is refused
  // before it is stored and keeps the mark.
  EXPECT_STREQ(View(0).dataFileName, "");
  EXPECT_EQ(View(0).recordLength, kMark);
}

TEST_F(DescriptionFileTest, SeveralViewsAndFields) {
  // The default view is 2 and there are three views. View v gets v fields, so the field counts
  // differ, and reading too many or too few fields in one view would throw the next view out of
  // step.
  std::vector<std::string> values = {"2", "3"};
  for (int v = 1; v <= 3; ++v) {
    std::vector<std::string> view = {"View " + std::to_string(v),
                                     "V" + std::to_string(v) + ".BTR",
                                     "200",
                                     std::to_string(v),
                                     "11",
                                     "2",
                                     "60",
                                     "15",
                                     std::to_string(v)};
    values.insert(values.end(), view.begin(), view.end());
    for (int f = 1; f <= v; ++f) {
      // Heading, offset, length and type. A view's fields follow its own nine values directly,
      // before the next view begins.
      std::vector<std::string> field = {"F" + std::to_string(f), std::to_string(f * 10), "5", "11"};
      values.insert(values.end(), field.begin(), field.end());
    }
  }
  EXPECT_EQ(Load(Quoted(values)), 0);
  EXPECT_EQ(TheViewTable.defaultViewNumber, 2);
  EXPECT_EQ(TheViewTable.viewCount, 3);
  for (int v = 0; v < 3; ++v) {
    EXPECT_EQ(View(v).keyNumber, v + 1);
    EXPECT_EQ(View(v).fieldCount, v + 1);
    // The last field of each view, and below it the first slot past its count: for v = 2 the third
    // field has offset 30, and the fourth still holds the mark.
    EXPECT_EQ(Field(v, v).offset, (v + 1) * 10);
    EXPECT_EQ(Field(v, v + 1).offset, kMark);
  }
  EXPECT_STREQ(View(2).name, "View 3");
  EXPECT_EQ(View(3).recordLength, kMark);
}

TEST_F(DescriptionFileTest, MissingFileFails) {
  dir_.Remove();
  // Called directly, because Load would write the file again first. The check for open files that
  // Load makes is therefore repeated here.
  EXPECT_EQ(LoadDescriptionFile(), 1);
  EXPECT_EQ(pc_.open_text_files(), 0);
  EXPECT_EQ(TheViewTable.defaultViewNumber, kMark);
}

// The report says where the load stopped (line and column of the value's opening quote, or of
// the end of the file), which value it was, its text and limits; the result is unchanged.
TEST_F(DescriptionFileTest, ReportNamesThePlaceAndTheRuleOfTheStop) {
  using V = DescriptionValue;
  using S = DescriptionStop;
  struct Case {
    std::string file;
    V value;
    S stop;
    int line, column;
    const char* text;
    long min, max;
    int view, field;
  } cases[] = {
      {"", V::kDefaultView, S::kEmptyNumber, 1, 1, "", 1, 10, -1, -1},
      {"\"1\"\n  \"0\"", V::kViewCount, S::kOutOfLimits, 2, 3, "0", 1, 10, -1, -1},
      {OneViewWith(kWindowWidth, "99"), V::kWindowWidth, S::kOutOfLimits, 9, 1, "99", 26, 70, 0,
       -1},
      {OneViewWith(kLength, "256"), V::kLength, S::kOutOfLimits, 14, 1, "256", 1, 255, 0, 0},
      // The file ends before the type: the stop is at the end, after the last line feed.
      {FirstValues(kType), V::kType, S::kEmptyNumber, 15, 1, "", 0, 20, 0, 0},
      // A quote left out: the reading goes out of step and stops where a text lands on a number.
      {"\"1\" \"1\" \"v\" \"F.DAT\" \"30 \"0\" \"0\" \"1\" \"40\" \"10\" \"1\" \"h\" \"1\" \"4\" "
       "\"0\"",
       V::kWindowWidth, S::kOutOfLimits, 1, 40, " ", 26, 70, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Load(c.file), 1) << c.file;
    const DescriptionReport& r = TheDescriptionReport;
    EXPECT_EQ(r.value, c.value) << c.file;
    EXPECT_EQ(r.stop, c.stop) << c.file;
    EXPECT_EQ(r.place.line, c.line) << c.file;
    EXPECT_EQ(r.place.column, c.column) << c.file;
    EXPECT_STREQ(r.text, c.text) << c.file;
    EXPECT_EQ(r.min, c.min) << c.file;
    EXPECT_EQ(r.max, c.max) << c.file;
    EXPECT_EQ(r.view, c.view) << c.file;
    EXPECT_EQ(r.field, c.field) << c.file;
  }
}

TEST_F(DescriptionFileTest, ReportKeepsThePlacesOfViewsAndFieldsAndTheNamesCut) {
  ASSERT_EQ(Load(OneViewWith(kDataFileName, "CUSTOMERS.BTRV")), 0);
  const DescriptionReport& r = TheDescriptionReport;
  EXPECT_EQ(r.stop, DescriptionStop::kLoaded);
  EXPECT_EQ(r.viewsRead, 1);
  EXPECT_EQ(r.viewPlaces[0][ViewValueIndex(DescriptionValue::kName)].line, 3);
  EXPECT_EQ(r.viewPlaces[0][ViewValueIndex(DescriptionValue::kDataFileName)].line, 4);
  EXPECT_EQ(r.viewPlaces[0][ViewValueIndex(DescriptionValue::kFieldCount)].line, 11);
  EXPECT_EQ(r.fieldPlaces[0][0][FieldValueIndex(DescriptionValue::kOffset)].line, 13);
  EXPECT_EQ(r.fieldPlaces[0][0][FieldValueIndex(DescriptionValue::kType)].line, 15);
  EXPECT_STREQ(View(0).dataFileName, "CUSTOMERS.BT");
  EXPECT_STREQ(r.dataFileNamesCut[0], "CUSTOMERS.BTRV");
  // The next load starts a fresh report.
  ASSERT_EQ(Load(Quoted(OneViewValues())), 0);
  EXPECT_STREQ(r.dataFileNamesCut[0], "");
  dir_.Remove();
  EXPECT_EQ(LoadDescriptionFile(), 1);
  EXPECT_EQ(r.stop, DescriptionStop::kNotOpened);
}

}  // namespace
// A decimal or numeric type written TYPE.PLACES: decimal places with typed fields chosen;
// without the choice the value converts as every number does, to its leading digits.
TEST_F(DescriptionFileTest, TypeWithDecimalPlaces) {
  struct Case {
    bool typed;
    const char* type;
    int16_t result, stored_type, places;
  } cases[] = {
      {false, "5.2", 0, 5, 0},   {true, "5.2", 0, 5, 2}, {true, "8.3", 0, 8, 3},
      {true, " 5.12", 0, 5, 12}, {true, "5", 0, 5, 0},   {true, "1.2", 0, 1, 0},
      {true, "5.64", 1, 5, 0},   {true, "5.x", 1, 5, 0}, {true, "21.2", 1, 21, 0},
      {false, "5.x", 0, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.typed ? " typed" : ""));
    MarkTable();
    UserChoices choices;
    choices.typedFields = c.typed;
    pc_.set_choices(choices);
    EXPECT_EQ(Load(OneViewWith(kType, c.type)), c.result);
    EXPECT_EQ(Field(0, 0).type, c.stored_type);
    if (c.result == 0) {
      EXPECT_EQ(Field(0, 0).places, c.places);
    }
  }
}

}  // namespace vorlent::testing
