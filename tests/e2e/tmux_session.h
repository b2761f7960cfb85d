// A tmux server of its own running the real vorlent over a real shell, for the end-to-end
// tests: keys are sent with send-keys and the screen read with capture-pane, polled until an
// expected picture appears or a deadline passes.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vorlent::testing {

class TmuxSession {
 public:
  // Empty when tmux is not installed.
  static std::string TmuxPath();

  // A demo data directory (data files, VLT.DSC, a link to vorlent) made for this session.
  TmuxSession();
  ~TmuxSession();

  // Starts vorlent from the data directory in a window of this size, with /bin/sh as the
  // user's shell and XDG_CONFIG_HOME at directory()/config; `environment` is put before it
  // (NAME=value ...), after those. `program` is the word it is
  // started by: the data directory's link, or a bare name that PATH finds.
  bool Start(int columns, int rows, const std::string& environment = "",
             const std::string& program = "./vorlent");
  const std::string& directory() const { return directory_; }

  // tmux send-keys with these key names (Enter, Escape, M-R, C-End ...).
  void Keys(const std::vector<std::string>& keys);
  // Sends `bytes` exactly as they stand, as a terminal would (send-keys -H).
  void Bytes(const std::string& bytes);
  // Types `text` literally, then Enter.
  void Type(const std::string& text);
  void Resize(int columns, int rows);
  // From now on every byte the pane's program (vorlent) writes is appended to `path`.
  void CaptureOutput(const std::string& path);
  // tmux's display-message for the pane: `format` with its #{...} variables filled in.
  std::string Display(const std::string& format) const;
  // The screen as text, one string a row; with escapes, also colours and attributes.
  std::vector<std::string> Screen(bool escapes = false) const;
  std::string ScreenText(bool escapes = false) const;
  // One row of the screen, with its colours and attributes from the terminal's defaults on.
  std::string Row(int row) const;
  // The scroll-back and the screen, oldest line first, wrapped lines joined.
  std::vector<std::string> History() const;
  // Polls the screen until `ready` holds for it, for up to `seconds`.
  bool WaitFor(const std::function<bool(const std::string&)>& ready, double seconds = 10) const;
  bool WaitForText(const std::string& text, double seconds = 10) const;
  // Waits until the screen has stayed the same for `quiet_ms`.
  std::string WaitForQuiet(int quiet_ms = 300) const;

 private:
  std::string Tmux(const std::string& arguments) const;

  std::string socket_;
  std::string directory_;
  std::string config_;
};

}  // namespace vorlent::testing
