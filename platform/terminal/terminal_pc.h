// The terminal PC: the PC that Vorlent runs on in the product. Its video memory is shown on
// the user's terminal by the renderer, its keys are the terminal's keys as the resident host
// decodes them, and its pauses are real. Two threads use it: the activation's, which runs
// Vorlent (interrupts, video memory, key reads, pauses), and the host's, which hands it the
// screen before an activation and feeds it keys and size changes while one runs.
//
// While an activation runs, the cells of the screen that the host loaded keep their original
// glyph and colours beside the code page 437 copy: a cell whose code is still the loaded one
// shows the original glyph, and with its attribute unchanged also the original colours, so
// that text the PC cannot express (other scripts, 256 colours) looks as it did.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/terminal/renderer.h"
#include "platform/terminal/term_cell.h"
#include "platform/terminal/terminal_caps.h"

namespace vorlent {

class TerminalPc : public PcMachine {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kMaxRows = 50;

  // `caps` describes the terminal on `terminal_fd`; without colours the PC is monochrome.
  TerminalPc(const TerminalCaps& caps, int terminal_fd);

  Renderer& renderer() { return renderer_; }
  const TerminalCaps& caps() const { return caps_; }
  int terminal_fd() const { return terminal_fd_; }

  // The text rows shown on a terminal of `terminal_rows`: 50 or 43 when it has them, else 25.
  static int TextRowsFor(int terminal_rows);

  // --- The host's side ----------------------------------------------------------------
  // Selects the text mode that fits a terminal of this size and blanks the screen.
  void PrepareScreen(int terminal_rows, int terminal_columns);
  // PrepareScreen, then makes the top-left 80 x text rows of `screen` (rows x columns cells,
  // `stride` cells a row) the video memory of page 0 with its original cells kept beside it,
  // and puts the PC's cursor where the terminal's is. The renderer takes `screen` as shown.
  void BeginPopup(const TermCell* screen, int rows, int columns, int stride, int cursor_row,
                  int cursor_column, bool cursor_visible);
  // How many bytes of keys the activation has not read (an extended key takes two).
  int UnreadKeyBytes();
  // The activation has returned: the original cells are dropped, keys not read are discarded
  // and the keyboard repeat is put back.
  void EndPopup();
  // A key for the activation (host thread).
  void PushKey(int16_t key_code);
  // The terminal's new size (host thread); the next frame takes it and redraws everything.
  void TerminalResized(int rows, int columns);
  // Takes a size change that is pending; only while no activation runs.
  void ApplyPendingResize();

  // Draws video memory's changes and the cursor into `out`. `blank_as_default`: cells that
  // are blank in the PC's normal colour show in the terminal's own colours (the banner).
  void Draw(std::string& out, bool blank_as_default = false);
  // Draw, written to the terminal.
  void Flush();
  // The last row of the screen that holds anything but blanks in the normal colour, or -1.
  int LastUsedRow() const;

  // While capturing, standard output is kept (the banner's output) instead of written.
  void CaptureOutput(bool on) { capturing_ = on; }
  std::string TakeCapturedOutput();
  int exit_status() const { return exit_status_; }

 protected:
  bool KeyReady() override;
  uint8_t TakeKeyByte() override;
  void StandardOutputByte(uint8_t c) override;
  void Terminate(int status) override;
  void WaitMilliseconds(int milliseconds) override;
  void TypematicChanged() override;

 private:
  void BuildFrame(bool blank_as_default);
  void FlushStandardOutput();
  void WriteTerminal(const std::string& bytes);

  const TerminalCaps& caps_;
  int terminal_fd_;
  Renderer renderer_;
  std::array<TermCell, 256> glyphs_{};  // each code's glyph on this terminal
  int frame_rows_ = 25;
  std::array<TermCell, kColumns * kMaxRows> frame_{};
  std::array<TermCell, kColumns * kMaxRows> originals_{};
  std::array<uint16_t, kColumns * kMaxRows> loaded_{};
  bool has_originals_ = false;
  bool popup_active_ = false;
  std::string draw_buffer_;

  std::mutex key_mutex_;
  std::condition_variable key_arrived_;
  std::array<uint8_t, 512> keys_{};
  int key_head_ = 0;
  int key_count_ = 0;

  std::atomic<int> pending_rows_{-1};
  std::atomic<int> pending_columns_{-1};

  bool capturing_ = false;
  std::string captured_;
  std::string stdout_buffer_;
  int exit_status_ = -1;

  bool saved_repeat_valid_ = false;
  int saved_repeat_delay_ = 0;
  int saved_repeat_period_ = 0;
};

}  // namespace vorlent
