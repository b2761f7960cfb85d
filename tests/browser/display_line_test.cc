// BuildDisplayLine and CopyFieldText: how a record's bytes become the columns of a display line
// and its paste value, and that no line is ever written past its 257 bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "browser/browser_page.h"
#include "tests/browser/browser_fixture.h"

namespace vorlent {
namespace {

using testing::BrowserFixture;
using testing::kBar;

class DisplayLineTest : public BrowserFixture {};

TEST_F(DisplayLineTest, FieldBytesBecomeTheColumnAndThePasteValue) {
  // Offsets count from 1 and paste_field is the number of a field, with 0 for none. In the case
  // past the data buffer, offset 4090 leaves bytes 4090 to 4096, so 7 characters are shown and 13
  // blanks fill the column. The literals with \xB3 are split because the b after it would be read
  // as another hex digit.
  struct Case {
    const char* what;
    int16_t offset, length, type;
    int16_t paste_field;
    int16_t record_length;
    std::string record;
    std::string column;  // the field's column, without its separator
    std::string paste;
  } cases[] = {
      {"text stops at a NUL", 1, 7, 0, 1, 30, std::string("abc\0xyz", 7), "abc    ", "abc"},
      {"offset counts from 1", 3, 4, 0, 1, 30, "..wxyz..", "wxyz", "wxyz"},
      {"type 11 is text too", 1, 5, 11, 1, 30, "hello", "hello", "hello"},
      {"other types show blanks", 1, 5, 1, 1, 30, "hello", "     ", ""},
      {"at most 128 characters", 1, 200, 0, 1, 300, std::string(300, 'q'),
       std::string(128, 'q') + std::string(72, ' '), std::string(128, 'q')},
      {"a separator inside the record", 1, 5, 0, 1, 30,
       "a\xB3"
       "bcd",
       "a\xB3"
       "bcd",
       "a\xB3"
       "bcd"},
      {"no paste field", 1, 5, 0, 0, 30, "hello", "hello", ""},
      {"paste field beyond the fields", 1, 5, 0, 2, 30, "hello", "hello", ""},
      {"a record shorter than its field", 3, 10, 0, 1, 30, "hello", "llo       ", "llo"},
      {"a field after the record's end", 40, 4, 0, 1, 60, "hello", "    ", ""},
      {"a field past the data buffer", 4090, 20, 0, 1, 4096, std::string(4096, 'x'),
       std::string(7, 'x') + std::string(13, ' '), std::string(7, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    testing::TestViewDescription spec;
    spec.recordLength = c.record_length;
    spec.pasteField = c.paste_field;
    spec.windowRows = 2;
    testing::DefineView(0, spec, {{"F", c.offset, c.length, c.type}});
    manager.AddFile("PARTS.DAT", {{"k", c.record}});
    ASSERT_EQ(OpenView(), 0);
    const std::string line = ThePage.lines[0];
    // A line is padded with blanks to 256 characters whatever the field's length: length + 1 for
    // the separator + (255 - length).
    EXPECT_EQ(line, c.column + kBar + std::string(255 - c.length, ' '));
    EXPECT_EQ(ThePage.pasteValues[0], c.paste);
  }
}

// The columns ask for 303 characters but a line holds 256, so 256 - 202 = 54 are left for the
// third. The header lines and the end-of-file lines are cut at the same place.
TEST_F(DisplayLineTest, ColumnsBeyond256CharactersAreCutAtTheLinesEnd) {
  // 101 + 101 + 101 characters: the third column loses its end and its separator.
  testing::TestViewDescription spec;
  spec.recordLength = 300;
  spec.windowRows = 3;
  spec.pasteField = 3;
  testing::DefineView(0, spec, {{"A", 1, 100}, {"B", 101, 100}, {"C", 201, 100}});
  manager.AddFile("PARTS.DAT", {{"k", std::string(300, 'z')}});
  ASSERT_EQ(OpenView(), 0);
  // The line length is capped as well, at 256 instead of 303.
  EXPECT_EQ(ThePage.lineLength, 256);
  const std::string z100(100, 'z');
  EXPECT_EQ(ThePage.lines[0], z100 + kBar + z100 + kBar + std::string(54, 'z'));
  EXPECT_EQ(ThePage.pasteValues[0], z100);  // the paste value is the whole field
  const std::string blanks(100, ' ');
  EXPECT_EQ(ThePage.lines[1], blanks + kBar + blanks + kBar + std::string(54, ' '));
  std::string top(256, '\xCD');
  // The third junction would fall at 302, beyond the line, so only two appear in the rule.
  top[100] = top[201] = '\xD1';
  EXPECT_EQ(ThePage.headerLines[0], top);
  EXPECT_EQ(std::strlen(ThePage.headerLines[1]), 256u);
}

// Ten fields of 255 ask for 2560 characters, ten times what a line can hold. Field J runs from
// 3842 to 4096 and so ends on the last byte of the record.
TEST_F(DisplayLineTest, WidestViewNeverWritesPastALine) {
  testing::TestViewDescription spec;
  spec.recordLength = 4096;
  spec.windowRows = 15;
  spec.pasteField = 10;
  testing::DefineView(0, spec,
                      {{"A", 1, 255},
                       {"B", 256, 255},
                       {"C", 511, 255},
                       {"D", 766, 255},
                       {"E", 1021, 255},
                       {"F", 1276, 255},
                       {"G", 1531, 255},
                       {"H", 1786, 255},
                       {"I", 2041, 255},
                       {"J", 3842, 255}});
  // Two records for 15 rows mean that both record lines and end-of-file lines are checked.
  manager.AddFile("PARTS.DAT", {{"a", std::string(4096, 'a')}, {"b", std::string(4096, 'b')}});
  // Filling the page with a non-zero byte makes a missing terminator visible: strlen() would run
  // on past 256 instead of stopping at a zero that was there by chance.
  std::memset(&ThePage, 0x7E, sizeof ThePage);
  ASSERT_EQ(OpenView(), 0);
  for (int line = 0; line < 15; ++line) {
    EXPECT_EQ(std::strlen(ThePage.lines[line]), 256u);
    EXPECT_EQ(ThePage.lines[line][256], '\0');
    // Paste values have their own limit of 128 characters, half of what the line takes.
    EXPECT_LE(std::strlen(ThePage.pasteValues[line]), 128u);
  }
  for (int k = 0; k < 4; ++k) EXPECT_EQ(std::strlen(ThePage.headerLines[k]), 256u);
  EXPECT_EQ(ThePage.lineLength, 256);
}

// Needs no fixture, since both functions work on the bytes they are given without a record manager
// or a screen.
TEST(CopyText, KeepsAtMost128CharactersAndTheFieldLength) {
  const std::string long_text(300, 'k');
  EXPECT_EQ(std::string(CopyKeyText(long_text.c_str())), std::string(128, 'k'));
  EXPECT_STREQ(CopyKeyText("abc"), "abc");
  const auto* bytes = reinterpret_cast<const uint8_t*>(long_text.c_str());
  // The smaller of the field length and 128 decides: 200 gives 128 characters, and 5 gives 5.
  EXPECT_EQ(std::string(CopyFieldText(bytes, 200)), std::string(128, 'k'));
  EXPECT_EQ(std::string(CopyFieldText(bytes, 5)), "kkkkk");
  EXPECT_STREQ(CopyFieldText(bytes, 0), "");
  // A NUL ends the text before the field length does, so the c and d after it are dropped.
  EXPECT_STREQ(CopyFieldText(reinterpret_cast<const uint8_t*>("ab\0cd"), 5), "ab");
}

}  // namespace
}  // namespace vorlent
