// Running a shell command line from an end-to-end test: what it writes to standard output and
// how it ended, as a user's shell would see them.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace vorlent::testing {

// Runs `command` with /bin/sh and appends its standard output to `output`; answers its exit
// status, or -1 when it could not be started or ended by a signal.
inline int RunShellCommand(const std::string& command, std::string* output) {
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) output->append(buffer, n);
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vorlent::testing
