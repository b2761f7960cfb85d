// The PC as Vorlent sees it: BIOS and DOS services reached by software interrupt with a
// register set, segment-mapped memory, and the console services of the language runtime.
//
// Vorlent's own code (the seven subsystem folders) reaches the machine only through this
// interface. Two machines stand behind it: the simulated PC of the tests and the terminal PC of
// the product. Both share the BIOS and DOS behaviour of PcMachine (machine.h); they differ in
// where keys come from, where standard output goes and how the screen is shown.
//
// Interrupt services that Vorlent uses (AH selects the function unless said otherwise):
//   10h  00h set mode (AL), 01h cursor shape (CX), 02h set cursor (BH page, DH row, DL column),
//        03h read cursor (BH page -> DX position, CX shape), 05h select page (AL),
//        0Fh mode and page (-> AL mode, AH columns, BH page), AX=1003h BL=0 bright backgrounds
//        (BL=1 blinking), AH=12h BL=10h EGA query (BL unchanged when there is no EGA/VGA)
//   16h  AX=0305h typematic: BH delay code, BL rate code
//   21h  02h write DL to standard output, 08h read a character without echo (-> AL),
//        0Bh input status (-> AL 00h or FFh), 25h set vector AL to DS:DX,
//        30h version (-> AL major, AH minor), 35h get vector AL (-> ES:BX),
//        4Ch terminate with status AL
//   any other vector: the handler installed on it (record manager on 7Bh, multiplex on 2Fh),
//        nothing when none is installed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc/parameter_block.h"  // the record manager's side of the interrupts

namespace vorlent {

// One cell of text video memory: character (code page 437) in the low byte, attribute high.
using ScreenCell = uint16_t;

// The register set of a software interrupt. Handlers read and change it in place.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  uint16_t si = 0, di = 0, ds = 0, es = 0;
  uint16_t flags = 0;

  uint8_t al() const { return static_cast<uint8_t>(ax & 0xFF); }
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx & 0xFF); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx & 0xFF); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(dx & 0xFF); }
  uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
};

// Segments with a fixed meaning on every PC.
constexpr uint16_t kVectorTableSegment = 0x0000;  // 256 far pointers, 1 KB
constexpr uint16_t kBiosDataSegment = 0x0040;     // BIOS data area, 256 bytes
constexpr uint16_t kColourVideoSegment = 0xB800;  // 32 KB: eight 4 KB pages of 80 x 25
constexpr uint16_t kMonoVideoSegment = 0xB000;    // 4 KB: one page of 80 x 25
constexpr uint16_t kBiosRowsOffset = 0x0084;      // rows on screen minus one
constexpr uint32_t kColourVideoSize = 32 * 1024;
constexpr uint32_t kMonoVideoSize = 4 * 1024;

// Vorlent's data segment: its data group, where every buffer handed to the record manager lies.
constexpr uint16_t kVorlentDataSegment = 0x2000;

// Where the loaded program lies, in paragraphs, as DOS and the runtime set it up: its segment
// prefix, its data group, and the offset in the data group where the static data end.
struct ProgramLayout {
  uint16_t pspSegment = 0x1000;
  uint16_t dataGroupSegment = kVorlentDataSegment;
  uint16_t staticDataEnd = 0x6000;
};

// What the user chose beyond the described behaviour, in the configuration file that the
// program reads at start-up. Everything is off by default: with no configuration Vorlent
// behaves exactly as described.
struct UserChoices {
  // Fields of number, date, time and the other typed key types are shown, pasted and searched
  // as their values (typed-fields = yes).
  bool typedFields = false;
  // The hot key's name as the banner gives it, or null for the described Alt+LeftShift+R.
  const char* hotKeyName = nullptr;
};

class Pc {
 public:
  Pc() = default;
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;
  virtual ~Pc() = default;

  // --- Software interrupts -------------------------------------------------------------
  // Runs interrupt `number` with `regs`, which hold the results afterwards.
  virtual void Interrupt(uint8_t number, Registers& regs) = 0;

  // --- Segment-mapped memory ----------------------------------------------------------
  // The bytes at segment:offset, when `length` bytes from there lie inside one mapped region;
  // nullptr otherwise. A segment number names the region that starts at it: the video
  // segments, the vector table, the BIOS data area, and the segments that MapSegment adds.
  virtual uint8_t* Resolve(uint16_t segment, uint16_t offset, uint32_t length) = 0;
  // Makes `size` bytes (at most 64 KB) at `base` reachable as segment `segment`, offset 0.
  // The region stays the caller's; mapping the same segment again replaces it.
  virtual void MapSegment(uint16_t segment, void* base, uint32_t size) = 0;

  // One 16-bit word of memory; a word outside every mapped region reads as 0 and a write
  // there is dropped.
  uint16_t ReadWord(uint16_t segment, uint16_t offset) {
    const uint8_t* p = Resolve(segment, offset, 2);
    return p ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : 0;
  }
  void WriteWord(uint16_t segment, uint16_t offset, uint16_t value) {
    uint8_t* p = Resolve(segment, offset, 2);
    if (p) {
      p[0] = static_cast<uint8_t>(value & 0xFF);
      p[1] = static_cast<uint8_t>(value >> 8);
    }
  }
  // The `length` bytes that far pointer `p` names, as Resolve finds them.
  uint8_t* ResolveFar(FarPointer p, uint32_t length) {
    return Resolve(p.segment, p.offset, length);
  }

  // --- Console services of the runtime ------------------------------------------------
  // The video mode as the runtime reports it: mode 3 on an EGA/VGA with a rows byte other
  // than 24 is reported as 64; every other mode as the BIOS gives it.
  virtual int ConsoleReportedMode() = 0;
  // Re-initialises the console for `mode` (as ConsoleReportedMode numbers it): selects it when
  // it differs from the current mode, then takes the width from the BIOS and 25 rows (mode 64:
  // the BIOS rows byte plus one), and makes the text window the whole screen.
  virtual void ConsoleInit(int mode) = 0;
  // The console's screen size after the last ConsoleInit or ConsoleTextMode.
  virtual int ConsoleRows() = 0;
  virtual int ConsoleColumns() = 0;
  // Selects text mode `mode` (0, 1, 2, 3, 7 or 64) and updates the console's screen size.
  virtual void ConsoleTextMode(int mode) = 0;
  // Copies the rectangle of columns left..right and rows top..bottom (0-based, inclusive),
  // row by row, from video memory into `cells`, or back. False, with nothing copied, when the
  // rectangle does not lie inside the console's screen.
  virtual bool ConsoleSaveRect(int left, int top, int right, int bottom, ScreenCell* cells) = 0;
  virtual bool ConsoleRestoreRect(int left, int top, int right, int bottom,
                                  const ScreenCell* cells) = 0;
  // Waits `milliseconds`; the simulated PC only advances its clock.
  virtual void Pause(int milliseconds) = 0;

  // The program's memory layout.
  virtual ProgramLayout Layout() = 0;

  // --- Text files as the runtime's buffered text streams ------------------------------
  // Opens `path` for reading in text mode; a handle of 0 or more, or -1 when it cannot be
  // opened. Reading drops carriage returns and ends at Ctrl-Z (1Ah).
  virtual int OpenTextFile(const char* path) = 0;
  // The next character (0 to 255), or -1 at the end of the file or on a read error.
  virtual int ReadTextChar(int handle) = 0;
  virtual void CloseTextFile(int handle) = 0;

  // --- The user's choices beyond the described behaviour -----------------------------
  const UserChoices& choices() const { return choices_; }
  // Set by the program from its configuration before Vorlent starts, or by a test.
  void set_choices(const UserChoices& choices) { choices_ = choices; }

 private:
  UserChoices choices_;
};

// The PC that Vorlent's code runs on; bound once by the program or by a test.
Pc& ThePc();
void BindPc(Pc& pc);

}  // namespace vorlent
