// The raw pseudo-terminal pair of the terminal tests.
#include "tests/terminal/raw_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

namespace vorlent::testing {

// Opens the pair in raw mode at 50 rows by 100 columns and carries bytes through it. The two
// Through methods write on a second thread while the caller drains the opposite end, because a
// blocking write larger than the kernel's buffer waits for a reader. When the open fails both
// descriptors are -1, which ok() reports and the destructor skips.
RawPty::RawPty() {
  termios raw{};
  cfmakeraw(&raw);
  winsize ws{};
  ws.ws_row = 50;
  ws.ws_col = 100;
  if (::openpty(&master_, &slave_, nullptr, &raw, &ws) != 0) master_ = slave_ = -1;
}

RawPty::~RawPty() {
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

std::string RawPty::Drain(int fd) {
  std::string out;
  pollfd p{fd, POLLIN, 0};
  // Up to 500 ms for the first bytes, then 20 ms after each read: output that pauses longer is cut
  // there, and a silent descriptor gives an empty string.
  int wait = 500;
  while (::poll(&p, 1, wait) == 1) {
    char buffer[65536];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
    wait = 20;
  }
  return out;
}

void RawPty::WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string RawPty::ThroughSlave(const std::string& bytes) {
  std::thread writer([&] { WriteAll(slave_, bytes); });
  std::string out;
  while (out.size() < bytes.size()) {
    std::string part = Drain(master_);
    if (part.empty()) break;
    out += part;
  }
  writer.join();
  return out;
}

std::string RawPty::ThroughMaster(const std::string& bytes) {
  std::thread writer([&] { WriteAll(master_, bytes); });
  std::string out;
  while (out.size() < bytes.size()) {
    std::string part = Drain(slave_);
    if (part.empty()) break;
    out += part;
  }
  writer.join();
  return out;
}

}  // namespace vorlent::testing
