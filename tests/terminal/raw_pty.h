// A real pseudo-terminal pair in raw mode for the terminal tests: bytes written to one side
// arrive unchanged on the other.
#pragma once

#include <string>

namespace vorlent::testing {

class RawPty {
 public:
  RawPty();
  ~RawPty();
  int master() const { return master_; }
  int slave() const { return slave_; }
  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  // Everything readable on `fd` within a short wait after the first byte.
  static std::string Drain(int fd);
  static void WriteAll(int fd, const std::string& bytes);
  // Writes `bytes` to the slave side and returns what arrives at the master side.
  std::string ThroughSlave(const std::string& bytes);
  // Writes `bytes` to the master side (as a terminal's keys) and returns what the slave reads.
  std::string ThroughMaster(const std::string& bytes);

 private:
  int master_ = -1;
  int slave_ = -1;
};

}  // namespace vorlent::testing
