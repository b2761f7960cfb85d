// The resident host: the TsrHost of the real program. Going resident, it owns a pseudo-
// terminal running the user's shell and sits between it and the user's terminal, as a pipeline
// of stages that each own their part:
//
//   terminal keys -> InputStage (hot-key filter | key decoder | paste feed) -> shell or pop-up
//   shell output  -> OutputPath (writer | tracker + scanner, or held for the replay) -> terminal
//   chain sockets -> ChainService (answers, forwarding, the copy inside)
//   events        -> PopupScheduler (pop up, try again, tones, remove; replay or repaint)
//
// The host itself sets the stages up, runs the loop that waits and dispatches (EventLoop), and
// brings the pop-up on and off the terminal; the activation runs on a thread made once
// (ActivationThread) while the loop keeps serving the shell, the chain and size changes.
#pragma once

#include <signal.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/activation_thread.h"
#include "platform/host/chain_service.h"
#include "platform/host/event_loop.h"
#include "platform/host/input_stage.h"
#include "platform/host/output_path.h"
#include "platform/host/popup_scheduler.h"
#include "platform/host/screen_restore.h"
#include "platform/host/shell_pty.h"
#include "platform/terminal/terminal_pc.h"
#include "popup/tsr_host.h"

namespace vorlent {

class ResidentHost : public TsrHost, private ProgramView {
 public:
  // `pc` shows pop-ups on the terminal at `terminal_in` / `terminal_out` (standard input and
  // output). The host it was started under is found in the environment.
  ResidentHost(TerminalPc& pc, int terminal_in, int terminal_out);
  ~ResidentHost() override;

  // The user's choices that the host carries out: the hot key and the paste options.
  void Choose(const HotKey& hot_key, bool paste_trim, bool paste_enter);

  void SetStacks(uint16_t popup_stack_top, uint16_t background_stack_top) override;
  uint16_t CheckResident(const char* identifier, uint16_t* id_word) override;
  uint16_t CheckHotKey(uint8_t scan_code) override;
  // Runs the host until the shell ends; 0 then, non-zero when it cannot start.
  uint16_t GoResident(uint8_t scan_code, uint8_t shift_mask, uint16_t flags,
                      uint16_t paragraphs) override;
  uint16_t Release(uint16_t id) override;
  uint16_t Restart(uint8_t id_low) override;
  uint16_t StuffKeyboard(uint16_t id, const char* text, int16_t length, uint16_t flags) override;

 private:
  using Clock = std::chrono::steady_clock;

  // host_setup.cc: the way in and out.
  bool SetUp();
  static bool Explain(const char* reason);
  void ShowBanner();
  void RestoreTerminal();
  // host_events.cc: the loop's handlers.
  void Loop();
  void WriteShell(const char* bytes, size_t length);
  void OnShellOutput();
  size_t ReadShell(char* into, size_t room, bool* closed);
  void OnTerminalInput();
  void OnSignal();
  void OnWake();
  void Resize();
  void Act(const PopupScheduler::Decision& d);
  void PlayTone(int index);
  void Remove();
  ProgramState Look() override;
  // host_popup.cc: the pop-up on and off the terminal.
  bool TakeProgramScreen();
  void StartPopup();
  void FinishPopup();
  void ShowSizeNotice();
  void EndSizeNotice();
  void BringBackProgram(PopupScheduler::After after);
  void PrepareDrawing(std::string& out);
  void RestoreProgramScreen(std::string& out);
  void CloseOpenPopup();

  TerminalPc& pc_;
  int in_ = 0;
  int out_ = 1;
  uint16_t next_id_ = 1;
  uint16_t id_ = 1;
  bool resident_ = false;
  bool shutting_down_ = false;
  bool shell_ended_ = false;
  int rows_ = 24;
  int columns_ = 80;

  PopupScheduler scheduler_;
  ChainService chain_;
  ShellPty shell_;
  std::unique_ptr<InputStage> input_;
  EventLoop loop_;

  int signal_fd_ = -1;
  int wake_fd_ = -1;
  sigset_t old_mask_{};
  termios saved_termios_{};
  bool raw_ = false;

  // The pop-up.
  // The program's screen when the pop-up or the notice started, and later the one to repaint.
  TrackedScreen popup_screen_;
  std::vector<TermCell> notice_screen_;  // that screen with the size notice on its bottom line
  std::string scratch_;       // the host thread's bytes for the terminal or the shell, reused
  std::string answers_;       // replies to the program's queries during a pop-up
  std::vector<char> buffer_;  // what the shell writes during a pop-up is read into this

  // Last but the activation: the output path's threads are stopped, everything written, before
  // anything else of the host goes.
  OutputPath output_;
  ActivationThread activation_;
};

}  // namespace vorlent
