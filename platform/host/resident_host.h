// The resident host: the TsrHost of the real program. Going resident, it owns a pseudo-
// terminal running the user's shell and sits between it and the user's terminal:
//
//   terminal keys -> hot-key filter -> shell          (while no pop-up runs)
//   terminal keys -> key decoder    -> terminal PC    (while a pop-up runs)
//   shell output  -> terminal | tracker + scanner     (while no pop-up runs; two threads)
//   shell output  -> tracker + scanner + replay       (while a pop-up runs)
//
// The hot key is recorded and the pop-up started at once when the shell's program is idle,
// else at a later 55 ms tick; the activation runs on a thread of its own while this one keeps
// serving the shell, the chain's requests and the terminal's size changes. Afterwards the
// terminal is brought back to the program's screen and what the program wrote meanwhile
// follows, so the terminal ends exactly where it would have been without the pop-up.
#pragma once

#include <signal.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/chain.h"
#include "platform/host/hot_key_filter.h"
#include "platform/host/output_scanner.h"
#include "platform/host/screen_restore.h"
#include "platform/host/shell_pty.h"
#include "platform/host/stuff_queue.h"
#include "platform/host/terminal_writer.h"
#include "platform/host/tracker.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_pc.h"
#include "startup/tsr_host.h"

namespace vorlent {

class ResidentHost : public TsrHost {
 public:
  // `pc` shows pop-ups on the terminal at `terminal_in` / `terminal_out` (standard input and
  // output). The host it was started under is found in the environment.
  ResidentHost(TerminalPc& pc, int terminal_in, int terminal_out);
  ~ResidentHost() override;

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
  struct Connection {
    int fd = -1;
    bool child_resident = false;
  };

  // Start-up's requests go along the chain from here.
  ChainAnswer AskChain(const ChainRequest& request, bool* answered);
  // A request that reached this host, from a program in its shell or a host inside.
  ChainAnswer Answer(const ChainRequest& request, Connection& from);
  bool OwnsId(uint16_t id) const { return (id & 0xFF) == (id_ & 0xFF); }

  bool SetUp();
  static bool Explain(const char* reason);
  void ShowBanner();
  void Loop();
  void RestoreTerminal();
  void CloseOpenPopup();
  // The shell's output is tracked on the writer's follower thread: the tracker and the scanner
  // are this thread's to look at only once that has caught up.
  void CatchUp();
  void WriteTerminal(const std::string& bytes);
  void WriteShell(const char* bytes, size_t length);

  void OnShellOutput();
  size_t ReadShell(char* into, size_t room, bool* closed);
  void Track(const char* data, size_t length, std::string* keep);
  void OnTerminalInput();
  void OnSignal();
  void OnListener();
  void OnConnection(Connection& c);
  void OnTick();
  void Resize();

  bool Busy();
  void RequestPopup();
  void StartPopup();
  void FinishPopup();
  void GiveUp();
  void PlayTone();
  void Remove();
  bool NeedsTicks() const;

  TerminalPc& pc_;
  int in_ = 0;
  int out_ = 1;
  std::string parent_socket_;
  uint16_t next_id_ = 1;
  uint16_t id_ = 1;
  uint8_t hot_scan_ = 0;

  bool resident_ = false;
  std::atomic<bool> releasing_{false};
  std::atomic<bool> removed_{false};
  bool shutting_down_ = false;
  bool shell_ended_ = false;

  ShellPty shell_;
  std::unique_ptr<Tracker> tracker_;
  std::unique_ptr<KeyDecoder> decoder_;
  OutputScanner scanner_;
  HotKeyFilter filter_;
  std::unique_ptr<StuffQueue> stuff_;
  bool utf8_ = true;

  std::string socket_path_;
  int listener_ = -1;
  int parent_link_ = -1;
  std::vector<Connection> connections_;
  int signal_fd_ = -1;
  int wake_fd_ = -1;
  sigset_t old_mask_{};

  termios saved_termios_{};
  bool raw_ = false;
  int rows_ = 24;
  int columns_ = 80;

  // The pop-up.
  std::thread popup_thread_;
  std::atomic<bool> popup_running_{false};
  // The program's screen when the pop-up started, and later the one to repaint.
  TrackedScreen popup_screen_;
  std::string replay_;
  bool replay_overflow_ = false;
  bool resized_in_popup_ = false;
  std::chrono::milliseconds key_wait_{0};
  bool key_partial_ = false;
  Clock::time_point key_deadline_;

  // The hot key's request, the falling tones, the clock.
  bool popup_pending_ = false;
  int tries_ = 0;
  int tones_left_ = 0;
  Clock::time_point last_output_;
  Clock::time_point next_tick_;

  std::string buffer_;  // what the shell writes during a pop-up is read into this
  // Last, so that it is gone, everything written, before anything else of the host.
  std::unique_ptr<TerminalWriter> writer_;
};

}  // namespace vorlent
