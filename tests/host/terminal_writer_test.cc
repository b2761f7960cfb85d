// The terminal's writer thread over a real pipe: what is queued comes out whole and in order,
// even when the reader far outruns the ring, and Drain returns only once it is all written.
#include "platform/host/terminal_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace vorlent {
namespace {

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
};

// Everything from `fd` until the write end is closed.
std::string ReadAll(int fd) {
  std::string all;
  char buffer[8192];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<size_t>(n));
  return all;
}

TEST(TerminalWriter, KeepsOrderAndLosesNothingWhenTheRingFills) {
  Pipe p;
  std::string got;
  std::thread reader([&] { got = ReadAll(p.fds[0]); });
  std::string sent;
  {
    TerminalWriter writer(p.fds[1]);
    // Pieces of every size, from a byte to several chunks, each marked with its number.
    for (int i = 0; i < 300; ++i) {
      std::string piece = "<" + std::to_string(i) + ">";
      piece.append(static_cast<size_t>((i * 7919) % 200000), static_cast<char>('a' + i % 26));
      writer.Write(piece.data(), piece.size());
      sent += piece;
    }
  }  // the writer goes, writing out what is queued
  ::close(p.fds[1]);
  p.fds[1] = -1;
  reader.join();
  ASSERT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent);
}

TEST(TerminalWriter, DrainReturnsOnceEverythingIsWritten) {
  Pipe p;
  TerminalWriter writer(p.fds[1]);
  std::string piece(3000, 'x');
  for (int i = 0; i < 10; ++i) writer.Write(piece.data(), piece.size());
  writer.Drain();
  // The bytes are in the pipe now; a write of the host's own goes after them.
  ASSERT_EQ(::write(p.fds[1], "!", 1), 1);
  ::close(p.fds[1]);
  p.fds[1] = -1;
  std::string got = ReadAll(p.fds[0]);
  EXPECT_EQ(got, std::string(30000, 'x') + "!");
}

// The follower (the host's tracker) gets every chunk, in order, and a drain waits for it as
// well as for the terminal.
TEST(TerminalWriter, FollowerSeesEverythingInOrderBeforeADrainReturns) {
  Pipe p;
  std::string got;
  std::thread reader([&] { got = ReadAll(p.fds[0]); });
  std::string followed, sent;
  {
    TerminalWriter writer(p.fds[1],
                          [&](const char* data, size_t length) { followed.append(data, length); });
    for (int i = 0; i < 200; ++i) {
      std::string piece = "<" + std::to_string(i) + ">";
      piece.append(static_cast<size_t>((i * 104729) % 150000), static_cast<char>('a' + i % 26));
      writer.Write(piece.data(), piece.size());
      sent += piece;
      if (i % 50 == 49) {
        writer.Drain();
        EXPECT_TRUE(followed == sent) << "after piece " << i;
      }
    }
  }
  ::close(p.fds[1]);
  p.fds[1] = -1;
  reader.join();
  EXPECT_TRUE(got == sent);
  EXPECT_TRUE(followed == sent);
}

}  // namespace
}  // namespace vorlent
