// OpenView: the first page of a view built from the record manager, its header lines, and
// what happens when any of its record operations fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/browser_page.h"
#include "tests/browser/browser_fixture.h"

namespace vorlent {
namespace {

using testing::BrowserFixture;
using testing::kBar;
using testing::TestRecordManager;
namespace ops = operations;

class OpenViewTest : public BrowserFixture {};

// The counts cover a file shorter than the page, one that fills it exactly and one that goes on
// below it.
TEST_F(OpenViewTest, FirstPageHoldsTheFirstRecordsThenEndOfFileLines) {
  const int rows = 4;
  for (int count : {1, 3, 4, 9}) {
    SCOPED_TRACE(std::to_string(count) + " records");
    SetUp();
    DefinePartsView(rows);
    AddPartsFile(count);
    // Left over from an earlier view, as it were; OpenView() must set both back to 0.
    ThePage.highlightLine = 2;
    ThePage.columnOffset = 5;
    ASSERT_EQ(OpenView(), 0);
    for (int line = 0; line < rows; ++line) {
      SCOPED_TRACE("line " + std::to_string(line));
      const bool record = line < count;
      // Lines after the last record are not empty strings: they keep the separators between blank
      // columns.
      EXPECT_EQ(ThePage.lines[line], record ? PartLine(Code(line), Name(line)) : PartLine("", ""));
      EXPECT_EQ(ThePage.pasteValues[line], record ? Name(line) : "");
      EXPECT_EQ(FirstFour(ThePage.positions[line]), record ? PartPosition(count, line) : 0u);
    }
    EXPECT_EQ(FirstFour(ThePage.firstRecordPosition), PartPosition(count, 0));
    // The last record's position is known even when that record is below the page, as with 9
    // records; the end markers depend on it.
    EXPECT_EQ(FirstFour(ThePage.lastRecordPosition), PartPosition(count, count - 1));
    EXPECT_EQ(TheRecordAccess.lastDirection, LastDirection::kForward);
    EXPECT_EQ(ThePage.highlightLine, 0);
    EXPECT_EQ(ThePage.columnOffset, 0);
    // Each field adds its length and a separator: 7 + 13 + 6 = 26.
    EXPECT_EQ(ThePage.lineLength, 26);
    // Running into the end of the file while filling the page is not an error and leaves no
    // message.
    EXPECT_STREQ(TheRecordAccess.message, "");
  }
}

TEST_F(OpenViewTest, OperationsRunInOrderAndTheRecordManagerEndsOnTheLowestRecordLine) {
  DefinePartsView(4);
  AddPartsFile(2);
  ASSERT_EQ(OpenView(), 0);
  const std::vector<int16_t> expected = {
      ops::kOpen,        ops::kGetLast,   ops::kGetPosition, ops::kGetDirect, ops::kGetFirst,
      ops::kGetPosition, ops::kGetDirect, ops::kGetPosition, ops::kGetDirect, ops::kGetNext,
      ops::kGetPosition, ops::kGetDirect, ops::kGetNext,     ops::kGetNext};
  EXPECT_EQ(manager.Operations(), expected);
  EXPECT_EQ(manager.last_open_path(), "/data/PARTS.DAT");
  EXPECT_EQ(manager.last_key_number(), 0);
  // The record manager still stands on the last record line: one Get Previous goes above it.
  ASSERT_EQ(RecordGetPrevious(), 0);
  // P11 is the last record line, so the record before it is P10. A manager left elsewhere would
  // make the first scroll upwards bring in the wrong record.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(TheRecordAccess.dataBuffer), 3), "P10");
}

// Get Last on an empty file does not end the open by itself; the failure comes from the Get
// Position after it, as there is no current record.
TEST_F(OpenViewTest, FileWithoutRecordsFailsAtItsGetPosition) {
  DefinePartsView(4);
  AddPartsFile(0);
  // The Esc is queued in advance for the error window, and keys_pending() at the end shows that it
  // was taken.
  pc.PushKey(27);
  EXPECT_EQ(OpenView(), 1);
  EXPECT_STREQ(TheRecordAccess.message, "Btrieve error code (8), during Get Position.");
  EXPECT_EQ(pc.keys_pending(), 0);
}

TEST_F(OpenViewTest, EveryFailingStepEndsTheOpenWithItsMessage) {
  struct Case {
    int16_t operation;
    int skip;  // requests of the operation served before the one that fails
    int16_t status;
    const char* message;
    int operations;  // requests made in all
  } cases[] = {
      {ops::kOpen, 0, 12, "Btrieve error code (12), during Open.", 1},
      {ops::kGetLast, 0, 2, "Btrieve error code (2), during Get Last.", 2},
      {ops::kGetPosition, 0, 9, "Btrieve error code (9), during Get Position.", 3},
      {ops::kGetDirect, 0, 43, "Btrieve error code (43), during Get Direct.", 4},
      {ops::kGetFirst, 0, 5, "Btrieve error code (5), during Get First.", 5},
      {ops::kGetPosition, 1, 22 + 100, "Btrieve error code (122), during Get Position.", 6},
      {ops::kGetDirect, 1, 20, "Btrieve is not loaded.", 7},
      {ops::kGetNext, 1, 4, "Btrieve error code (4), during Get Next.", 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SetUp();
    DefinePartsView(4);
    // Nine records for four rows, so the end of the file is never met and the status set here is
    // the only failure.
    AddPartsFile(9);
    manager.AnswerStatus(c.operation, c.status, 1, c.skip);
    pc.PushKey(27);
    EXPECT_EQ(OpenView(), 1);
    EXPECT_STREQ(TheRecordAccess.message, c.message);
    EXPECT_EQ(manager.operation_count(), c.operations);
    EXPECT_EQ(pc.keys_pending(), 0);
  }
}

TEST_F(OpenViewTest, WithoutRecordManagerTheOpenSaysSo) {
  DefinePartsView(4);
  // Replaces the handler that the fixture installed, so requests no longer reach the test record
  // manager. The message is the same as for status 20.
  pc.InstallHandler(0x7B, {}, 0, 0);
  pc.PushKey(27);
  EXPECT_EQ(OpenView(), 1);
  EXPECT_STREQ(TheRecordAccess.message, "Btrieve is not loaded.");
}

TEST_F(OpenViewTest, FailedReadOfOneLineLeavesThatLineEmptyAndGoesOn) {
  DefinePartsView(4);
  AddPartsFile(9);
  // Get Position for line 1: the third of the open.
  manager.AnswerStatus(ops::kGetPosition, 9, 1, 3);
  pc.PushKey(27);
  EXPECT_EQ(OpenView(), 0);
  EXPECT_STREQ(ThePage.lines[1], "");
  EXPECT_EQ(FirstFour(ThePage.positions[1]), 0u);
  EXPECT_EQ(ThePage.lines[2], PartLine(Code(2), Name(2)));
}

// The directory is what remains of the program's path without its name, slash included:
// "/data/vorlent" gives "/data/". A path without a directory gives the bare file name.
TEST_F(OpenViewTest, DataFilePathIsTheProgramsDirectoryAndTheFileName) {
  const std::string deep = "/" + std::string(118, 'd') + "/vorlent";  // 127 characters
  struct Case {
    std::string program_path;
    std::string opened;
  } cases[] = {
      {"/data/vorlent", "/data/PARTS.DAT"},
      {"/vorlent", "/PARTS.DAT"},
      {"vorlent", "PARTS.DAT"},
      {"vlt", "PARTS.DAT"},  // too short to hold the program's name: no directory
      {"", "PARTS.DAT"},
      {deep, deep.substr(0, 120) + "PARTS.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program_path);
    SetUp();
    std::strcpy(ProgramPath, c.program_path.c_str());
    DefinePartsView(4);
    manager.AddFile(c.opened, {{"a", PartRecord("a", "b")}});
    EXPECT_EQ(OpenView(), 0);
    // This is the check that matters for the path, since the other tests add the file by its bare
    // name and still open it under /data/.
    EXPECT_EQ(manager.last_open_path(), c.opened);
  }
}

TEST_F(OpenViewTest, HeaderLinesCentreHeadingsBetweenRulesWithJunctions) {
  DefinePartsView(4);
  AddPartsFile(1);
  ASSERT_EQ(OpenView(), 0);
  std::string rule(256, '\xCD');
  std::string top = rule, middle = rule, bottom = rule;
  // Each separator stands after its field: 6, then 6 + 1 + 12 = 19, then 19 + 1 + 5 = 25. Past the
  // last one the rules run on to 256, so they still fill the window when it is scrolled sideways.
  for (int at : {6, 19, 25}) {
    top[at] = '\xD1';
    middle[at] = '\xD8';
    bottom[at] = '\xCF';
  }
  const std::string headings =
      std::string(" Code ") + kBar + "    Name    " + kBar + " Qty " + kBar + std::string(230, ' ');
  EXPECT_EQ(ThePage.headerLines[0], top);
  EXPECT_EQ(ThePage.headerLines[1], headings);
  EXPECT_EQ(ThePage.headerLines[2], middle);
  EXPECT_EQ(ThePage.headerLines[3], bottom);
}

// An odd blank goes to the right: "ab" in 5 leaves 3, split into 1 before and 2 after. A heading
// longer than its field keeps its first characters.
TEST_F(OpenViewTest, HeadingsAreCentredOrCutToTheirField) {
  struct Case {
    const char* heading;
    int16_t length;
    std::string column;
  } cases[] = {
      {"ab", 5, " ab  "},
      {"Code", 6, " Code "},
      {"Name", 12, "    Name    "},
      {"Qty", 3, "Qty"},
      {"Description", 4, "Desc"},
      {"", 3, "   "},
      {"x", 1, "x"},
      {"Fifteen chars!!", 255, std::string(120, ' ') + "Fifteen chars!!" + std::string(120, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    SetUp();
    testing::DefineView(0, {}, {{c.heading, 1, c.length}});
    // Called directly, since the header lines come from the view's description alone and need no
    // data file.
    BuildHeaderLines();
    EXPECT_EQ(std::string(ThePage.headerLines[1]),
              c.column + kBar + std::string(255 - c.length, ' '));
    // A field of 255 gives 256, which fills the line exactly, with the separator in its last
    // character.
    EXPECT_EQ(ThePage.lineLength, c.length + 1);
    EXPECT_EQ(ThePage.headerLines[0][c.length], '\xD1');
  }
}

}  // namespace
}  // namespace vorlent
