// The renderer's output, sent through a real pseudo-terminal and decoded back by a terminal
// emulator (the host's tracker), must show exactly the picture it was given, and a small change
// must cost few bytes.
#include "platform/terminal/renderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/host/tracker.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/pc_colours.h"
#include "tests/terminal/raw_pty.h"

namespace vorlent {
namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;

TermCell Glyph(char32_t cp, TermStyle style = {}, int width = 1) {
  TermCell cell;
  char utf8[4];
  cell.SetGlyph(utf8, static_cast<int>(EncodeUtf8(cp, utf8)));
  cell.width = static_cast<uint8_t>(width);
  cell.style = style;
  return cell;
}

TermCell PcCell(uint8_t code, uint8_t attribute) {
  return Glyph(Cp437ToUnicode(code), PcAttributeStyle(attribute, false, true, 256));
}

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(caps_.Load("xterm-256color"));
    caps_.SetColoursForTest(256, true);
    ASSERT_TRUE(pty_.ok());
    renderer_.Resize(kRows, kColumns);
    frame_.assign(kRows * kColumns, TermCell());
  }

  // Paints the frame and feeds what arrives at the other end of the pty to the emulator.
  std::string PaintAndDecode() {
    std::string out;
    renderer_.Paint(frame_.data(), kRows, kColumns, kColumns, out);
    std::string arrived = pty_.ThroughSlave(out);
    EXPECT_EQ(arrived, out);
    screen_.Write(arrived.data(), arrived.size());
    return out;
  }

  void ExpectScreenIsFrame() {
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        TermCell want = frame_[r * kColumns + c];
        TermCell got = screen_.Cell(r, c);
        if (want.width == 0) continue;  // the covered half of a wide character
        ASSERT_EQ(std::string(got.glyph, got.length), std::string(want.glyph, want.length))
            << "row " << r << " column " << c;
        ASSERT_TRUE(got.style == want.style) << "row " << r << " column " << c;
      }
    }
  }

  TermCell& At(int row, int column) { return frame_[row * kColumns + column]; }

  TerminalCaps caps_;
  testing::RawPty pty_;
  Renderer renderer_{caps_};
  Tracker screen_{kRows, kColumns};
  std::vector<TermCell> frame_;
};

TEST_F(RendererTest, AWindowOfPcCellsDecodesBackExactly) {
  for (int c = 10; c < 50; ++c) {
    At(3, c) = PcCell(0xCD, 0x1F);
    At(4, c) = PcCell(static_cast<uint8_t>('A' + c % 26), 0x1F);
    At(5, c) = PcCell(static_cast<uint8_t>(c), 0xF0);  // control codes' glyphs, bright white bar
    At(6, c) = PcCell(static_cast<uint8_t>(0x80 + c), 0x4E);
  }
  At(3, 10) = PcCell(0xC9, 0x1F);
  At(7, 11) = PcCell(0x1E, 0x08);
  At(7, 12) = PcCell(0x7F, 0x8F);
  PaintAndDecode();
  ExpectScreenIsFrame();
}

TEST_F(RendererTest, ForeignGlyphsAndColoursDecodeBackExactly) {
  TermStyle palette;
  palette.fg = TermColour::Indexed(208);
  palette.bg = TermColour::Indexed(17);
  TermStyle rgb;
  rgb.fg = TermColour::Rgb(10, 200, 30);
  rgb.flags = TermStyle::kBold | TermStyle::kUnderline | TermStyle::kItalic;
  At(0, 0) = Glyph(U'中', palette, 2);
  At(0, 1) = TermCell();
  At(0, 1).width = 0;
  At(0, 1).style = palette;
  At(0, 2) = Glyph(U'€', rgb);
  At(0, 3) = Glyph(U'x', rgb);
  TermStyle reverse;
  reverse.flags = TermStyle::kReverse;
  At(1, 79) = Glyph(U'ő', reverse);
  PaintAndDecode();
  ExpectScreenIsFrame();
  EXPECT_EQ(screen_.Cell(0, 0).width, 2);
}

TEST_F(RendererTest, ColoursBeyondTheTerminalsEntryAreWrittenAsTheProgramWroteThem) {
  caps_.SetColoursForTest(16, false);  // an entry that knows only 16 colours
  TermStyle palette;
  palette.fg = TermColour::Indexed(208);
  palette.bg = TermColour::Rgb(1, 2, 3);
  At(0, 0) = Glyph(U'x', palette);
  At(0, 1) = PcCell('y', 0x1E);
  PaintAndDecode();
  ExpectScreenIsFrame();
}

TEST_F(RendererTest, OnlyChangedCellsAreWritten) {
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c)
      At(r, c) = PcCell(static_cast<uint8_t>('a' + (r + c) % 26), 0x17);
  }
  std::string full = PaintAndDecode();
  EXPECT_GT(full.size(), static_cast<size_t>(kRows * kColumns));

  std::string again = PaintAndDecode();
  EXPECT_TRUE(again.empty()) << again.size();

  At(24, 79) = PcCell('#', 0x17);
  std::string one = PaintAndDecode();
  EXPECT_LT(one.size(), 16u);
  ExpectScreenIsFrame();

  // Two changes close together on a row are one run: one cursor movement.
  At(10, 20) = PcCell('[', 0x17);
  At(10, 23) = PcCell(']', 0x17);
  std::string run = PaintAndDecode();
  EXPECT_EQ(run.find("\x1b[", run.find("\x1b[") + 1), std::string::npos) << run;
  ExpectScreenIsFrame();
}

TEST_F(RendererTest, AfterInvalidateTheScreenIsClearedAndDrawnWhole) {
  At(2, 2) = PcCell('x', 0x07);
  PaintAndDecode();
  screen_.Write("\x1b[1;1HGARBAGE", 13);  // someone else wrote to the terminal
  renderer_.Invalidate();
  PaintAndDecode();
  ExpectScreenIsFrame();
}

TEST_F(RendererTest, TheLastColumnAndTheNextRowWithAutowrapOnAndOff) {
  for (bool autowrap : {true, false}) {
    SCOPED_TRACE(autowrap ? "autowrap" : "no autowrap");
    const char* mode = autowrap ? "\x1b[?7h" : "\x1b[?7l";
    screen_.Write(mode, 5);
    uint8_t attribute = autowrap ? 0x1E : 0x2F;
    // After the last column the cursor waits there (or stays there): the next row's run must
    // not trust it to be at that row's start.
    At(3, 79) = PcCell('>', attribute);
    At(4, 0) = PcCell('<', attribute);
    At(4, 1) = PcCell('-', attribute);
    At(24, 78) = PcCell(0xDB, attribute);
    At(24, 79) = PcCell(0xDB, attribute);
    PaintAndDecode();
    ExpectScreenIsFrame();
  }
}

TEST_F(RendererTest, RunsStartWhereTheyShouldAfterTheCursorWasPlaced) {
  PaintAndDecode();
  std::string out;
  renderer_.PlaceCursor(true, 10, 5, out);
  screen_.Write(out.data(), out.size());
  At(10, 5) = PcCell('a', 0x07);  // where the cursor is: no movement needed
  At(10, 7) = PcCell('b', 0x07);
  At(11, 0) = PcCell('c', 0x07);
  PaintAndDecode();
  ExpectScreenIsFrame();
}

TEST_F(RendererTest, WideCharactersReplacedAndCutAtTheRightEdge) {
  TermStyle plain;
  At(0, 0) = Glyph(U'中', plain, 2);
  At(0, 1).width = 0;
  At(0, 4) = Glyph(U'字', plain, 2);
  At(0, 5).width = 0;
  PaintAndDecode();
  ExpectScreenIsFrame();
  // The right half of one is overwritten by a narrow cell, the other moves by one column.
  At(0, 0) = PcCell('x', 0x07);
  At(0, 1) = PcCell('y', 0x07);
  At(0, 4) = PcCell(' ', 0x07);
  At(0, 5) = Glyph(U'字', plain, 2);
  At(0, 6) = TermCell();
  At(0, 6).width = 0;
  PaintAndDecode();
  ExpectScreenIsFrame();
  // A wide character with no room left on the row shows as a blank, and nothing wraps.
  At(2, 79) = Glyph(U'中', plain, 2);
  At(3, 0) = PcCell('z', 0x07);
  PaintAndDecode();
  EXPECT_EQ(screen_.Cell(2, 79).length, 1);
  EXPECT_EQ(screen_.Cell(2, 79).glyph[0], ' ');
  EXPECT_EQ(screen_.Cell(3, 0).glyph[0], 'z');
  EXPECT_EQ(screen_.Cell(3, 1).glyph[0], ' ');
}

TEST_F(RendererTest, CursorControlIsSentOnlyWhenItChanges) {
  std::string out;
  renderer_.PlaceCursor(false, 0, 0, out);
  EXPECT_FALSE(out.empty());
  out.clear();
  renderer_.PlaceCursor(false, 5, 5, out);
  EXPECT_TRUE(out.empty());
  renderer_.PlaceCursor(true, 7, 9, out);
  screen_.Write(out.data(), out.size());
  int row, column;
  screen_.Cursor(&row, &column);
  EXPECT_EQ(row, 7);
  EXPECT_EQ(column, 9);
  EXPECT_TRUE(screen_.cursor_visible());
}

}  // namespace
}  // namespace vorlent

namespace vorlent {
namespace {

// A line whose end goes blank ends where its text ends: it is replaced by a new line and only
// its text is written, never the blanks after it; a space the program wrote is text.
TEST_F(RendererTest, ABlankLineEndIsNotWrittenAsSpaces) {
  for (int c = 0; c < kColumns; ++c) At(3, c) = PcCell('#', 0x17);
  PaintAndDecode();
  for (int c = 0; c < kColumns; ++c) At(3, c) = TermCell();
  At(3, 0) = Glyph(U'a');
  At(3, 1) = Glyph(U' ');
  At(3, 1).written_space = true;
  std::string out = PaintAndDecode();
  EXPECT_NE(out.find(caps_.renew_line()), std::string::npos) << out;
  EXPECT_NE(out.find("a "), std::string::npos) << out;
  EXPECT_EQ(out.find("a  "), std::string::npos) << out;
  ExpectScreenIsFrame();
  // The lines around it stay as they were.
  At(2, 5) = PcCell('x', 0x17);
  PaintAndDecode();
  ExpectScreenIsFrame();
}

}  // namespace
}  // namespace vorlent
