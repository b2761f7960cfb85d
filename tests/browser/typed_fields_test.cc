// Typed fields on the page: with the user's choice, number, date and time fields show their
// values and paste their text; without it, they stay blanks and paste nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "browser/browser_page.h"
#include "browser/browser_window.h"
#include "browser/search.h"
#include "screen/video.h"
#include "tests/browser/browser_fixture.h"

namespace vorlent {
namespace {

using testing::kBar;

class TypedFieldsTest : public testing::BrowserFixture {
 protected:
  void Choose(bool typed) {
    UserChoices choices;
    choices.typedFields = typed;
    pc_->set_choices(choices);
  }

  // A record of: a 4-byte integer at 1, a date at 5, a numeric of 6 digits at 9, a 2-byte
  // integer at 15, a name at 17.
  static std::string Record(int32_t number, int year, int month, int day, const char* numeric,
                            int16_t small) {
    std::string r(30, '\0');
    std::memcpy(r.data(), &number, 4);
    r[4] = static_cast<char>(day);
    r[5] = static_cast<char>(month);
    r[6] = static_cast<char>(year & 0xFF);
    r[7] = static_cast<char>(year >> 8);
    std::memcpy(r.data() + 8, numeric, 6);
    std::memcpy(r.data() + 14, &small, 2);
    std::memcpy(r.data() + 16, "Bolt", 4);
    return r;
  }

  void DefineTypedView(int16_t paste_field) {
    testing::TestViewDescription spec;
    spec.recordLength = 30;
    spec.windowRows = 3;
    spec.pasteField = paste_field;
    testing::DefineView(0, spec,
                        {{"No", 1, 4, 1},
                         {"Date", 5, 10, 3},
                         {"Price", 9, 6, 8, 2},
                         {"S", 15, 2, 1},
                         {"Name", 17, 4, 0}});
  }

  // A view of two rows over records of `record_length` bytes that pastes its first field.
  static void DefineTwoRowView(int16_t record_length,
                               std::initializer_list<testing::TestFieldDescription> fields) {
    testing::TestViewDescription spec;
    spec.recordLength = record_length;
    spec.windowRows = 2;
    spec.pasteField = 1;
    testing::DefineView(0, spec, fields);
  }

  static std::string Line(const std::string& columns) {
    return columns + std::string(256 - columns.size(), ' ');
  }
};

TEST_F(TypedFieldsTest, ChosenTypedFieldsShowTheirValues) {
  Choose(true);
  DefineTypedView(2);
  manager.AddFile("PARTS.DAT", {{"a", Record(42, 1998, 4, 1, "00012L", 7)},
                                {"b", Record(-12345, 0, 0, 0, "999999", 345)}});
  ASSERT_EQ(OpenView(), 0);
  const std::string b(1, kBar);
  EXPECT_EQ(ThePage.lines[0],
            Line("  42" + b + "1998-04-01" + b + " -1.23" + b + " 7" + b + "Bolt" + b));
  // What does not fit its column shows as stars, never cut; an all-zero date as blanks.
  EXPECT_EQ(ThePage.lines[1],
            Line("****" + b + "          " + b + "******" + b + "**" + b + "Bolt" + b));
  EXPECT_STREQ(ThePage.pasteValues[0], "1998-04-01");
  EXPECT_STREQ(ThePage.pasteValues[1], "");
}

TEST_F(TypedFieldsTest, WithoutTheChoiceTypedFieldsAreBlanks) {
  DefineTypedView(1);
  manager.AddFile("PARTS.DAT", {{"a", Record(42, 1998, 4, 1, "00012L", 7)}});
  ASSERT_EQ(OpenView(), 0);
  const std::string b(1, kBar);
  EXPECT_EQ(ThePage.lines[0],
            Line("    " + b + "          " + b + "      " + b + "  " + b + "Bolt" + b));
  EXPECT_STREQ(ThePage.pasteValues[0], "");
}

TEST_F(TypedFieldsTest, PasteGivesTheValueWithoutItsPadding) {
  struct Case {
    int16_t paste_field;
    const char* paste;
  } cases[] = {
      {1, "42"},
      {3, "-1.23"},
      {4, "7"},
      {5, "Bolt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paste);
    SetUp();
    Choose(true);
    DefineTypedView(c.paste_field);
    manager.AddFile("PARTS.DAT", {{"a", Record(42, 1998, 4, 1, "00012L", 7)}});
    ASSERT_EQ(OpenView(), 0);
    EXPECT_STREQ(ThePage.pasteValues[0], c.paste);
  }
}

TEST_F(TypedFieldsTest, AValueReachingPastTheRecordIsBlanks) {
  Choose(true);
  DefineTwoRowView(30, {{"No", 1, 4, 1}, {"Date", 3, 10, 3}});
  manager.AddFile("PARTS.DAT", {{"a", std::string("\x2A\0\0\0\1", 5)}});
  ASSERT_EQ(OpenView(), 0);
  const std::string b(1, kBar);
  EXPECT_EQ(ThePage.lines[0], Line("  42" + b + "          " + b));
}

// S on a view whose key is a date or an integer. The tests' record manager orders keys as
// byte strings, so each file's keys are chosen to sort the same way as their values.
class TypedSearchTest : public TypedFieldsTest {
 protected:
  static std::string DateBytes(int year, int month, int day) {
    return std::string{static_cast<char>(day), static_cast<char>(month),
                       static_cast<char>(year & 0xFF), static_cast<char>(year >> 8)};
  }

  // A file of dated records (the date at 1, a name at 5), keyed by the date.
  void OpenDated(int16_t key_type, bool typed) {
    Choose(typed);
    testing::TestViewDescription spec;
    spec.recordLength = 12;
    spec.windowRows = 3;
    spec.pasteField = 2;
    testing::DefineView(0, spec, {{"Date", 1, 10, 3}, {"Name", 5, 4, 0}});
    TheViewTable.views[0].keyType = key_type;
    std::vector<testing::TestRecordManager::Record> records;
    const int days[] = {1, 3, 3, 5, 6};
    const char* names[] = {"aaaa", "bbbb", "cccc", "dddd", "eeee"};
    for (int i = 0; i < 5; ++i) {
      const std::string key = DateBytes(1998, 4, days[i]);
      records.push_back({key, key + names[i] + std::string(4, '\0')});
    }
    manager.AddFile("PARTS.DAT", records);
    ASSERT_EQ(OpenView(), 0);
    DrawBrowserWindow();
    // The tests' record manager reads a key up to its first NUL, a real one its key's length.
    std::memset(TheRecordAccess.keyBuffer, 0, 16);
  }

  int16_t Search(std::initializer_list<int> keys) {
    for (int key : keys) pc_->PushKey(key);
    return SearchByKey();
  }

  int Bells() {
    std::string_view out = pc_->standard_output();
    return static_cast<int>(std::count(out.begin(), out.end(), '\a'));
  }
  std::string KeyGiven() const { return manager.last_greater_or_equal_key().substr(0, 4); }
};

void PushText(testing::BoundPc& pc, const char* text) {
  for (; *text != '\0'; ++text) pc->PushKey(static_cast<unsigned char>(*text));
}

TEST_F(TypedSearchTest, ADateIsReadIntoTheKeyBuffer) {
  OpenDated(3, true);
  PushText(pc_, "1998-04-03");
  EXPECT_EQ(Search({keys::kEnter}), 0);
  EXPECT_EQ(KeyGiven(), DateBytes(1998, 4, 3));
  EXPECT_STREQ(ThePage.pasteValues[0], "bbbb");  // the first record of that day
  EXPECT_EQ(ThePage.highlightLine, 0);
  EXPECT_EQ(Bells(), 0);
}

TEST_F(TypedSearchTest, AnUnreadableTextBeepsAndKeepsThePromptOpen) {
  OpenDated(3, true);
  manager.ClearLog();
  PushText(pc_, "1998-04-3");
  pc_->PushKey(keys::kEnter);  // refused: the day has one digit
  EXPECT_EQ(Search({keys::kEsc}), 0);
  EXPECT_EQ(Bells(), 1);
  EXPECT_EQ(manager.operation_count(), 0);

  // Mended at the prompt that stayed open: the text is still there to be edited.
  PushText(pc_, "x");
  pc_->PushKey(keys::kEnter);
  pc_->PushKey(keys::kEnd);
  pc_->PushKey(keys::kBackspace);
  PushText(pc_, "1998-04-05");
  EXPECT_EQ(Search({keys::kEnter}), 0);
  EXPECT_EQ(Bells(), 2);
  EXPECT_EQ(KeyGiven(), DateBytes(1998, 4, 5));
  EXPECT_STREQ(ThePage.pasteValues[ThePage.highlightLine], "dddd");
}

TEST_F(TypedSearchTest, AnIntegerKeyTakesItsFieldsLength) {
  Choose(true);
  DefineTwoRowView(8, {{"No", 1, 5, 1}});
  TheViewTable.views[0].fields[0].length = 2;
  TheViewTable.views[0].keyType = 1;
  std::vector<testing::TestRecordManager::Record> records;
  for (int value : {257, 258, 259}) {
    const std::string key{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    records.push_back({key, key + std::string(6, '\0')});
  }
  manager.AddFile("PARTS.DAT", records);
  ASSERT_EQ(OpenView(), 0);
  DrawBrowserWindow();
  std::memset(TheRecordAccess.keyBuffer, 0, 16);
  PushText(pc_, " 258 ");
  EXPECT_EQ(Search({keys::kEnter}), 0);
  EXPECT_EQ(manager.last_greater_or_equal_key().substr(0, 2), std::string("\x02\x01", 2));
  EXPECT_STREQ(ThePage.pasteValues[0], "258");
}

TEST_F(TypedSearchTest, WithoutTheChoiceTheKeyBufferKeepsWhatItHeld) {
  OpenDated(3, false);
  std::memcpy(TheRecordAccess.keyBuffer, DateBytes(1998, 4, 5).data(), 4);
  PushText(pc_, "1998-04-03");
  EXPECT_EQ(Search({keys::kEnter}), 0);
  EXPECT_EQ(KeyGiven(), DateBytes(1998, 4, 5));
  EXPECT_EQ(Bells(), 0);
}

}  // namespace
}  // namespace vorlent
