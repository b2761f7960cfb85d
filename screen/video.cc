// The display adapter, the cursor and the keyboard, through the BIOS video service (10h), the
// BIOS keyboard service (16h), DOS (21h) and the runtime's console services.
#include "screen/video.h"

namespace vorlent {
namespace {

constexpr uint8_t kVideoService = 0x10;
constexpr uint8_t kKeyboardService = 0x16;
constexpr uint8_t kDosService = 0x21;

// The shape the adapter does not display.
constexpr uint16_t kHiddenCursorShape = 0xF0F0;
// The colour adapter's underline, and the same underline in the monochrome 14-line cell.
constexpr uint16_t kColourUnderline = 0x0607;
constexpr uint16_t kMonochromeUnderline = 0x0C0D;

Registers VideoCall(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Registers regs;
  regs.ax = ax;
  regs.bx = bx;
  regs.cx = cx;
  regs.dx = dx;
  ThePc().Interrupt(kVideoService, regs);
  return regs;
}

uint8_t DosCall(uint8_t function) {
  Registers regs;
  regs.set_ah(function);
  ThePc().Interrupt(kDosService, regs);
  return regs.al();
}

}  // namespace

VideoState TheVideoState;

void ReadVideoMode() {
  // The page comes from the BIOS; the mode as the console services report it, so that colour
  // text with more than 25 rows on an EGA or VGA reads as mode 64.
  Registers regs = VideoCall(0x0F00);
  TheVideoState.recordedMode = ThePc().ConsoleReportedMode() & 0xFF;
  TheVideoState.activePage = regs.bh();
  // A mode freshly read has replaced nothing yet: a narrow mode widened earlier (by the banner,
  // say) is not this screen's to give back.
  TheVideoState.replacedNarrowMode = -1;
}

int ReadAdapterMode() {
  return VideoCall(0x0F00).al();
}

void SelectVideoMemory() {
  TheVideoState.videoSegment =
      ReadAdapterMode() == kMonochromeMode ? kMonoVideoSegment : kColourVideoSegment;
  TheVideoState.videoOffset = 0;
}

void PrepareScreen() {
  Pc& pc = ThePc();
  pc.ConsoleInit(TheVideoState.recordedMode);
  TheVideoState.textRows = pc.ConsoleRows();
  // A 40-column screen becomes the 80-column mode of the same kind. The recorded mode follows
  // the switch, so that a later PrepareScreen of the same activation does not select (and
  // clear) the narrow mode again; RestoreNarrowMode gives the program its mode back on leaving.
  int wide = -1;
  if (TheVideoState.recordedMode == 0) wide = 2;
  if (TheVideoState.recordedMode == 1) wide = 3;
  if (wide < 0) return;
  TheVideoState.replacedNarrowMode = TheVideoState.recordedMode;
  pc.ConsoleTextMode(wide);
  TheVideoState.recordedMode = wide;
  TheVideoState.textRows = pc.ConsoleRows();
}

void RestoreNarrowMode() {
  if (TheVideoState.replacedNarrowMode < 0) return;
  ThePc().ConsoleTextMode(TheVideoState.replacedNarrowMode);
  TheVideoState.recordedMode = TheVideoState.replacedNarrowMode;
  TheVideoState.textRows = ThePc().ConsoleRows();
  TheVideoState.replacedNarrowMode = -1;
}

void SaveCursor() {
  Registers regs = VideoCall(0x0300);  // page 0
  TheVideoState.savedCursorPosition = regs.dx;
  TheVideoState.savedCursorShape = regs.cx;
  if (IsMonochrome() && regs.cx == kColourUnderline) {
    TheVideoState.savedCursorShape = kMonochromeUnderline;
  }
  HideCursor();
}

void RestoreCursor() {
  VideoCall(0x0200, 0, 0, TheVideoState.savedCursorPosition);
  VideoCall(0x0100, 0, TheVideoState.savedCursorShape);
}

void HideCursor() {
  VideoCall(0x0100, 0, kHiddenCursorShape);
}

void SetCursorPosition(int column, int row) {
  uint16_t dx = static_cast<uint16_t>(((row & 0xFF) << 8) | (column & 0xFF));
  VideoCall(0x0200, 0, 0, dx);
}

void SetCursorShape(uint16_t shape) {
  VideoCall(0x0100, 0, shape);
}

void SetKeyRepeat(int fast) {
  // Delay code in BH, rate code in BL, as the AT keyboard takes them.
  Registers regs;
  regs.ax = 0x0305;
  regs.bx = fast == 1 ? 0x0005 : 0x010A;
  ThePc().Interrupt(kKeyboardService, regs);
}

void SelectBrightBackgrounds() {
  VideoCall(0x1003, 0x0000);
}

int KeyWaiting() {
  return DosCall(0x0B);
}

KeyCode ReadKey() {
  while (KeyWaiting() == 0) {
  }
  uint8_t c = DosCall(0x08);
  if (c != 0) return c;
  // An extended key: DOS delivers 0, then the scan code.
  return static_cast<KeyCode>(256 + DosCall(0x08));
}

}  // namespace vorlent
