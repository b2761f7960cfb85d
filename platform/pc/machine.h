// PcMachine: the BIOS, DOS and runtime console behaviour shared by the simulated PC and the
// terminal PC. It holds the machine's state (video memory of both adapters, modes, pages,
// cursors, the BIOS data area, the interrupt vector table, mapped segments, open text files)
// and serves interrupts 10h, 16h and 21h, each by a switch on its function number (AH). Where
// keys come from, where standard output goes, how a pause passes and how a program ends are
// left to the machine that derives from it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/pc/pc.h"

namespace vorlent {

// The display adapter the machine plays.
enum class Adapter {
  kCga,         // colour, no EGA BIOS: never more than 25 rows
  kEga,         // colour EGA: 43 rows in its 8x8 font
  kVga,         // colour VGA: 50 rows in its 8x8 font
  kMonochrome,  // monochrome adapter: mode 7 only, video memory at B000h
};

// A software interrupt handler installed on a vector (a record manager on 7Bh, say).
using InterruptHandler = std::function<void(Registers&)>;

class PcMachine : public Pc {
 public:
  explicit PcMachine(Adapter adapter = Adapter::kVga);

  // --- Pc ----------------------------------------------------------------------------
  void Interrupt(uint8_t number, Registers& regs) override;
  // Final, so that the record manager's transport, which resolves five pointers a request,
  // calls it directly.
  uint8_t* Resolve(uint16_t segment, uint16_t offset, uint32_t length) final;
  void MapSegment(uint16_t segment, void* base, uint32_t size) override;
  int ConsoleReportedMode() override;
  void ConsoleInit(int mode) override;
  int ConsoleRows() override { return console_rows_; }
  int ConsoleColumns() override { return console_columns_; }
  void ConsoleTextMode(int mode) override;
  bool ConsoleSaveRect(int left, int top, int right, int bottom, ScreenCell* cells) override;
  bool ConsoleRestoreRect(int left, int top, int right, int bottom,
                          const ScreenCell* cells) override;
  void Pause(int milliseconds) override { WaitMilliseconds(milliseconds); }
  ProgramLayout Layout() override { return layout_; }
  int OpenTextFile(const char* path) override;
  int ReadTextChar(int handle) override;
  void CloseTextFile(int handle) override;

  // --- Setting the machine up (tests, the terminal PC) --------------------------------
  // Installs `handler` on vector `number` and points the vector at segment:offset. An empty
  // handler removes it (the vector keeps the address given).
  void InstallHandler(uint8_t number, InterruptHandler handler, uint16_t segment, uint16_t offset);
  void SetVector(uint8_t number, uint16_t segment, uint16_t offset);
  // The BIOS mode and, for colour adapters, the text rows (25, or 43/50 on EGA/VGA in mode 3).
  void SetVideoMode(int mode, int rows = 25);
  void SetActivePage(int page);
  void SetCursor(int page, int row, int column);
  void SetCursorShape(uint16_t shape) { cursor_shape_ = shape; }
  void SetDosVersion(uint8_t major, uint8_t minor);
  void SetLayout(const ProgramLayout& layout) { layout_ = layout; }

  // --- Reading the machine's state ----------------------------------------------------
  Adapter adapter() const { return adapter_; }
  int video_mode() const { return mode_; }
  int active_page() const { return active_page_; }
  int columns() const { return (mode_ == 0 || mode_ == 1) ? 40 : 80; }
  // Text rows as the adapter shows them: the rows byte plus one.
  int text_rows() const;
  uint16_t cursor_position(int page) const { return cursor_position_[page & 7]; }
  uint16_t cursor_shape() const { return cursor_shape_; }
  bool bright_backgrounds() const { return bright_backgrounds_; }
  // Typematic delay and rate codes last set, -1 while never set.
  int typematic_delay() const { return typematic_delay_; }
  int typematic_rate() const { return typematic_rate_; }
  // Start of the video memory that the current mode displays, and its size.
  uint16_t video_segment() const;
  ScreenCell VideoCell(int page, int row, int column) const;
  int open_text_files() const;
  // How many mode sets (BIOS 00h, console mode selections included) have been made.
  int mode_sets() const { return mode_sets_; }

 protected:
  // The DOS key stream: one byte at a time, 0 then the scan code for an extended key.
  virtual bool KeyReady() = 0;
  virtual uint8_t TakeKeyByte() = 0;
  virtual void StandardOutputByte(uint8_t c) = 0;
  virtual void Terminate(int status) = 0;
  virtual void WaitMilliseconds(int milliseconds) = 0;
  // Called after the displayed mode, page or bright-background setting changed.
  virtual void DisplayChanged() {}
  // Called after the keyboard's typematic delay and rate were set.
  virtual void TypematicChanged() {}

 private:
  struct Region {
    uint16_t segment = 0;
    uint8_t* base = nullptr;
    uint32_t size = 0;
  };
  struct TextFile {
    int fd = -1;
    bool ended = false;
    int length = 0;
    int next = 0;
    uint8_t buffer[512] = {};
  };

  void VideoService(Registers& regs);
  void KeyboardService(Registers& regs);
  void DosService(Registers& regs);
  void SelectMode(int mode, bool clear);
  void ClearVideo(int mode);
  void SetRowsByte(int rows);
  Region* FindRegion(uint16_t segment);

  Adapter adapter_;
  int mode_ = 3;
  int active_page_ = 0;
  std::array<uint16_t, 8> cursor_position_{};
  uint16_t cursor_shape_ = 0x0607;
  bool bright_backgrounds_ = false;
  int typematic_delay_ = -1;
  int typematic_rate_ = -1;
  uint8_t dos_major_ = 5;
  uint8_t dos_minor_ = 0;
  int console_rows_ = 25;
  int console_columns_ = 80;
  int mode_sets_ = 0;
  ProgramLayout layout_;

  std::array<uint8_t, 1024> vector_table_{};
  std::array<uint8_t, 256> bios_data_{};
  std::array<uint8_t, kColourVideoSize> colour_video_{};
  std::array<uint8_t, kMonoVideoSize> mono_video_{};
  std::array<Region, 16> regions_{};
  std::array<InterruptHandler, 256> handlers_{};
  std::array<TextFile, 8> text_files_{};
};

}  // namespace vorlent
