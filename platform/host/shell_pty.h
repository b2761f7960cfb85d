// The user's shell on a pseudo-terminal of its own: opened with the user's terminal settings
// and size, the shell started in a new session with the pty as its controlling terminal.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <utility>
#include <vector>

namespace vorlent {

class ShellPty {
 public:
  ShellPty() = default;
  ~ShellPty();
  ShellPty(const ShellPty&) = delete;
  ShellPty& operator=(const ShellPty&) = delete;

  // Opens the pty with `settings` (null: the system's) and this size. False when none can be
  // had.
  bool Open(const termios* settings, int rows, int columns);
  // Starts `shell` ($SHELL, else /bin/sh when null or empty) with `environment` added. The
  // pid, or -1.
  pid_t Start(const char* shell,
              const std::vector<std::pair<std::string, std::string>>& environment);

  int master() const { return master_; }
  pid_t pid() const { return pid_; }
  void Resize(int rows, int columns);
  // True once the shell has ended (reaps it).
  bool Reap();
  // Sends `signal` to the shell's session.
  void Signal(int signal);

 private:
  int master_ = -1;
  // Held open so that the master reads no hang-up before the shell has opened its side.
  int slave_ = -1;
  std::string slave_name_;
  pid_t pid_ = -1;
  bool ended_ = false;
};

}  // namespace vorlent
