// The terminal PC over a real pseudo-terminal: the shell program's screen loaded as video
// memory, windows drawn over it and decoded back off the terminal, and keys read through DOS.
#include "platform/terminal/terminal_pc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/tracker.h"
#include "tests/terminal/raw_pty.h"

namespace vorlent {
namespace {

constexpr int kRows = 30;
constexpr int kColumns = 90;
// What the program in the shell drew: text of other scripts, code page 437 letters, a word in
// one of the 256 colours.
constexpr char kProgramScreen[] =
    "\x1b[2J\x1b[1;1Hh\xC3\xA9llo "
    "\xE4\xB8\xAD!\x1b[38;5;208mX\x1b[m\x1b[3;1H\xE2\x82\xAC\xE2\x82\xAC";

class TerminalPcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(caps_.Load("xterm-256color"));
    ASSERT_TRUE(pty_.ok());
    program_.Write(kProgramScreen, sizeof kProgramScreen - 1);
    terminal_.Write(kProgramScreen, sizeof kProgramScreen - 1);
    program_.Snapshot(screen_);
    pc_ = std::make_unique<TerminalPc>(caps_, pty_.slave());
    pc_->BeginPopup(screen_.data(), kRows, kColumns, kColumns, 0, 0, true);
  }
  void TearDown() override {
    if (pc_) pc_->EndPopup();
  }

  uint16_t Cell(int row, int column) {
    return pc_->ReadWord(kColourVideoSegment, static_cast<uint16_t>((row * 80 + column) * 2));
  }
  void Put(int row, int column, uint16_t value) {
    pc_->WriteWord(kColourVideoSegment, static_cast<uint16_t>((row * 80 + column) * 2), value);
  }
  // Draws the frame and shows the bytes to the terminal emulator.
  std::string FlushToTerminal() {
    std::thread flusher([this] { pc_->Flush(); });
    std::string arrived = testing::RawPty::Drain(pty_.master());
    flusher.join();
    terminal_.Write(arrived.data(), arrived.size());
    return arrived;
  }
  std::string Glyph(int row, int column) {
    TermCell c = terminal_.Cell(row, column);
    return std::string(c.glyph, c.length);
  }

  TerminalCaps caps_;
  testing::RawPty pty_;
  Tracker program_{kRows, kColumns};
  Tracker terminal_{kRows, kColumns};
  std::vector<TermCell> screen_;
  std::unique_ptr<TerminalPc> pc_;
};

TEST_F(TerminalPcTest, TheProgramsScreenBecomesVideoMemory) {
  EXPECT_EQ(pc_->video_mode(), 3);
  EXPECT_EQ(pc_->text_rows(), 25);
  EXPECT_EQ(Cell(0, 0), 0x0768);       // 'h' in the normal colour
  EXPECT_EQ(Cell(0, 1), 0x0782);       // é is in code page 437
  EXPECT_EQ(Cell(0, 6) & 0xFF, 0xFE);  // 中 is not: a block stands in for it
  EXPECT_EQ(Cell(0, 9) & 0xFF, 'X');
  EXPECT_NE(Cell(0, 9) >> 8, 0x07);  // the nearest of the PC's colours to colour 208
  EXPECT_EQ(Cell(1, 0), 0x0720);
}

TEST_F(TerminalPcTest, CellsKeepTheirOriginalGlyphUnderAShadowAndOnlyChangesAreDrawn) {
  // A window writes over "hé"; a shadow dims 中, X and the first € but keeps their characters.
  Put(0, 0, 0x1FC9);
  Put(0, 1, 0x1FCD);
  for (int c : {6, 7, 9}) Put(0, c, static_cast<uint16_t>(0x0800 | (Cell(0, c) & 0xFF)));
  Put(2, 0, static_cast<uint16_t>(0x0800 | (Cell(2, 0) & 0xFF)));
  FlushToTerminal();
  EXPECT_EQ(Glyph(0, 0), "\xE2\x95\x94");  // ╔
  EXPECT_EQ(Glyph(0, 1), "\xE2\x95\x90");  // ═
  EXPECT_EQ(Glyph(0, 2), "l");             // untouched
  EXPECT_EQ(Glyph(0, 6), "\xE4\xB8\xAD");  // 中, in the shadow's colours
  EXPECT_TRUE(terminal_.Cell(0, 6).style.fg == TermColour::Indexed(8));
  EXPECT_EQ(Glyph(0, 9), "X");
  EXPECT_TRUE(terminal_.Cell(0, 9).style.bg == TermColour::Indexed(0));
  EXPECT_EQ(Glyph(2, 0), "\xE2\x82\xAC");  // €
  EXPECT_EQ(Glyph(2, 1), "\xE2\x82\xAC");
  EXPECT_TRUE(terminal_.Cell(2, 1).style == TermStyle());
}

TEST_F(TerminalPcTest, TheCursorsShapeBecomesTheTerminalsCursorStyle) {
  // Underline for the low shapes, block for the tall ones, each written once; none while hidden.
  struct Step {
    uint16_t shape;
    const char* style;  // the bytes that must be among those drawn, or "" for no style at all
  } steps[] = {
      {0x0607, "\x1b[3 q"}, {0x0607, ""}, {0x0106, "\x1b[1 q"},
      {0x2000, ""},         {0x0106, ""}, {0x0607, "\x1b[3 q"},
  };
  pc_->renderer().ForgetCursorStyle();
  int i = 0;
  for (const Step& step : steps) {
    pc_->SetCursorShape(step.shape);
    std::string out;
    pc_->Draw(out);
    if (*step.style == '\0') {
      EXPECT_EQ(out.find(" q"), std::string::npos) << "step " << i;
    } else {
      EXPECT_NE(out.find(step.style), std::string::npos) << "step " << i;
    }
    ++i;
  }
  EXPECT_TRUE(pc_->renderer().cursor_style_written());
}

TEST(TerminalPc, ACursorStyleOnlyWhereTheTerminalHasOneAndOnlyDuringAPopUp) {
  TerminalCaps vt100;
  ASSERT_TRUE(vt100.Load("vt100"));
  TerminalCaps xterm;
  ASSERT_TRUE(xterm.Load("xterm-256color"));
  std::vector<TermCell> blank(80 * 25);
  for (const TerminalCaps* caps : {&vt100, &xterm}) {
    TerminalPc pc(*caps, -1);
    pc.PrepareScreen(25, 80);
    pc.SetCursorShape(0x0106);
    std::string banner;
    pc.Draw(banner);  // the banner, outside a pop-up
    EXPECT_EQ(banner.find(" q"), std::string::npos) << caps->name();
    pc.BeginPopup(blank.data(), 25, 80, 80, 0, 0, true);
    pc.SetCursorShape(0x0106);
    std::string out;
    pc.Draw(out);
    EXPECT_EQ(out.find("\x1b[1 q") != std::string::npos, caps == &xterm) << caps->name();
    pc.EndPopup();
  }
}

TEST(TerminalPc, ATerminalThatIsNotUtf8GetsItsLineDrawingSetAndNoByteAbove7Fh) {
  struct Case {
    const char* term;
    const char* frame;  // what ╔═▓█ü▲ become
  } cases[] = {
      {"tmux-256color", "\x0elqa0\x0fu^"},       // smacs ^N, rmacs ^O; a full block in its set
      {"xterm-256color", "\x1b(0lqa\x1b(B#u^"},  // no full block in xterm's set
      {"vt100", "\x0elqa\x0f#u^"},
  };
  std::vector<TermCell> blank(80 * 25);
  for (const Case& c : cases) {
    TerminalCaps caps;
    caps.SetUtf8(false);
    ASSERT_TRUE(caps.Load(c.term)) << c.term;
    TerminalPc pc(caps, -1);
    pc.BeginPopup(blank.data(), 25, 80, 80, 0, 0, false);
    std::string out;
    pc.Draw(out);
    const uint8_t codes[] = {0xC9, 0xCD, 0xB2, 0xDB, 0x81, 0x1E};
    for (int i = 0; i < 6; ++i)
      pc.WriteWord(pc.video_segment(), static_cast<uint16_t>((3 * 80 + 10 + i) * 2),
                   static_cast<uint16_t>(0x1F00 | codes[i]));
    out.clear();
    pc.Draw(out);
    EXPECT_NE(out.find(c.frame), std::string::npos) << c.term << ": " << out;
    for (unsigned char b : out) EXPECT_LT(b, 0x80) << c.term;
    pc.EndPopup();
  }
}

TEST_F(TerminalPcTest, KeysArriveThroughDosAsThePcDeliversThem) {
  std::thread typist([this] {
    pc_->PushKey('a');
    pc_->PushKey(256 + 80);  // Down
  });
  typist.join();
  auto read = [this] {
    Registers r;
    r.ax = 0x0800;
    pc_->Interrupt(0x21, r);
    return r.al();
  };
  EXPECT_EQ(read(), 'a');
  EXPECT_EQ(read(), 0);
  EXPECT_EQ(read(), 80);
  Registers status;
  status.ax = 0x0B00;
  pc_->Interrupt(0x21, status);  // waits briefly, then answers none
  EXPECT_EQ(status.al(), 0);
}

TEST(TerminalPc, TextRowsFollowTheTerminal) {
  struct Case {
    int terminal_rows, text_rows;
  } cases[] = {{24, 25}, {25, 25}, {42, 25}, {43, 43}, {49, 43}, {50, 50}, {80, 50}};
  for (const Case& c : cases) EXPECT_EQ(TerminalPc::TextRowsFor(c.terminal_rows), c.text_rows);
}

TEST(TerminalPc, ATerminalWithoutColoursIsTheMonochromeAdapter) {
  TerminalCaps caps;
  ASSERT_TRUE(caps.Load("vt100"));
  TerminalPc pc(caps, -1);
  pc.PrepareScreen(50, 80);
  EXPECT_EQ(pc.video_mode(), 7);
  EXPECT_EQ(pc.text_rows(), 25);
}

// NO_COLOR (set and not empty) asks for the monochrome look on a terminal with colours.
TEST(TerminalPc, NoColorGivesTheMonochromeAdapter) {
  struct Case {
    const char* no_color;  // null: unset
    int video_mode;
  } cases[] = {{nullptr, 3}, {"", 3}, {"1", 7}, {"yes", 7}};
  const char* saved = std::getenv("NO_COLOR");
  std::string saved_value = saved ? saved : "";
  for (const Case& c : cases) {
    if (c.no_color) {
      setenv("NO_COLOR", c.no_color, 1);
    } else {
      unsetenv("NO_COLOR");
    }
    TerminalCaps caps;
    ASSERT_TRUE(caps.Load("xterm-256color"));
    EXPECT_EQ(caps.colours(), 256) << "the program's own colours are still written";
    TerminalPc pc(caps, -1);
    pc.PrepareScreen(50, 80);
    EXPECT_EQ(pc.video_mode(), c.video_mode) << (c.no_color ? c.no_color : "unset");
  }
  if (saved) {
    setenv("NO_COLOR", saved_value.c_str(), 1);
  } else {
    unsetenv("NO_COLOR");
  }
}

TEST_F(TerminalPcTest, EveryPauseShowsTheFrameDrawnBeforeIt) {
  // An exploding window draws a step and pauses: the step must reach the terminal then.
  Put(5, 5, 0x4FDB);
  std::thread animation([this] { pc_->Pause(1); });
  std::string arrived = testing::RawPty::Drain(pty_.master());
  animation.join();
  terminal_.Write(arrived.data(), arrived.size());
  EXPECT_EQ(Glyph(5, 5), "\xE2\x96\x88");                                // █
  EXPECT_TRUE(terminal_.Cell(5, 5).style.bg == TermColour::Indexed(1));  // red
}

TEST(TerminalPc, MonochromeAttributesReachATerminalWithoutColours) {
  TerminalCaps caps;
  ASSERT_TRUE(caps.Load("vt100"));
  testing::RawPty pty;
  ASSERT_TRUE(pty.ok());
  Tracker terminal(25, 80);
  std::vector<TermCell> blank(25 * 80);
  TerminalPc pc(caps, pty.slave());
  pc.BeginPopup(blank.data(), 25, 80, 80, 0, 0, false);
  ASSERT_EQ(pc.video_mode(), 7);
  const uint16_t cells[] = {0x0741, 0x7042, 0x0F43, 0x0144};  // normal, reverse, intense, underline
  for (int c = 0; c < 4; ++c)
    pc.WriteWord(kMonoVideoSegment, static_cast<uint16_t>((2 * 80 + c) * 2), cells[c]);
  std::thread flusher([&] { pc.Flush(); });
  std::string arrived = testing::RawPty::Drain(pty.master());
  flusher.join();
  pc.EndPopup();
  terminal.Write(arrived.data(), arrived.size());
  const uint8_t flags[] = {0, TermStyle::kReverse, TermStyle::kBold, TermStyle::kUnderline};
  for (int c = 0; c < 4; ++c) {
    TermCell cell = terminal.Cell(2, c);
    EXPECT_EQ(cell.glyph[0], 'A' + c);
    EXPECT_EQ(cell.style.flags, flags[c]) << c;
    EXPECT_TRUE(cell.style.fg == TermColour() && cell.style.bg == TermColour()) << c;
  }
}

}  // namespace
}  // namespace vorlent
