// The real vlt-recmgr program, started by a test on a socket of its own and stopped again.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vorlent::testing {

// The folder of the real Btrieve sample files, or "" when they are not beside the source tree.
std::string SampleFolder();

class ServerProcess {
 public:
  explicit ServerProcess(std::string socket_path) : socket_path_(std::move(socket_path)) {}
  ~ServerProcess();

  // Starts vlt-recmgr in the foreground with `extra` arguments (and at most `open_files`
  // descriptors when it is not 0) and waits until its socket answers. False when it did not
  // come up.
  bool Start(const std::vector<std::string>& extra = {}, int open_files = 0);
  // Sends SIGTERM and waits; the exit status, or -1 when it ended by a signal.
  int Stop();
  pid_t pid() const { return pid_; }
  // The server's resident memory in kilobytes, from /proc.
  long ResidentKilobytes() const;

 private:
  std::string socket_path_;
  pid_t pid_ = -1;
};

// The path of a program built beside the tests.
std::string BuiltProgram(const char* name);

// Runs `argv` to its end; its exit status and, in *err, what it wrote on standard error.
int RunProgram(const std::vector<std::string>& argv, std::string* err);

}  // namespace vorlent::testing
