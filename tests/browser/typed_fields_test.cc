// Typed fields on the page: with the user's choice, number, date and time fields show their
// values and paste their text; without it, they stay blanks and paste nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "browser/browser_page.h"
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
  testing::TestViewDescription spec;
  spec.recordLength = 30;
  spec.windowRows = 2;
  spec.pasteField = 1;
  testing::DefineView(0, spec, {{"No", 1, 4, 1}, {"Date", 3, 10, 3}});
  manager.AddFile("PARTS.DAT", {{"a", std::string("\x2A\0\0\0\1", 5)}});
  ASSERT_EQ(OpenView(), 0);
  const std::string b(1, kBar);
  EXPECT_EQ(ThePage.lines[0], Line("  42" + b + "          " + b));
}

}  // namespace
}  // namespace vorlent
