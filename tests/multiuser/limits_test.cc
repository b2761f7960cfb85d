// What clients can cost the real vlt-recmgr: one user's connections leave room for another
// user, silent connections are closed after the idle time-out, the memory of connections that
// came and went goes back to the system, and the files it keeps mapped stay within the cache's
// bound.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/btrieve/server_socket.h"
#include "tests/multiuser/parts_file.h"
#include "tests/multiuser/sanitizers.h"
#include "tests/multiuser/server_fixture.h"
#include "tests/multiuser/server_process.h"

namespace vorlent {
namespace {

using testing::RawClient;

constexpr int16_t kVersion = 26;
constexpr int16_t kOpen = 0;
constexpr int16_t kClose = 1;
constexpr int16_t kGetFirst = 12;

RawClient::Call VersionCall() {
  return {kVersion, std::vector<uint8_t>(16), ""};
}

// True when the server carries out a request on this connection.
bool Served(RawClient& client) {
  return client.connected() && client.Send(VersionCall()) &&
         client.answer().kind == wire::AnswerKind::kDone;
}

// The bytes of the server's mappings of files under `folder`.
size_t MappedBytesUnder(pid_t pid, const std::string& folder) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  size_t total = 0;
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long start = 0, end = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx", &start, &end) != 2) continue;
    size_t path = line.find('/');
    if (path != std::string::npos && line.compare(path, folder.size(), folder) == 0) {
      total += end - start;
    }
  }
  return total;
}

// Opens `n` connections into `crowd` (emptied first) and returns how many were served. The
// connections that were closed just before may still be ending in the server and count against
// its limits for a moment, so a count short of `expected` is taken again a little later.
int ServedOfCrowd(const std::string& socket_path, int n, int expected,
                  std::vector<std::unique_ptr<RawClient>>* crowd) {
  int served = 0;
  for (int attempt = 0; attempt < 50; ++attempt) {
    crowd->clear();
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    served = 0;
    for (int i = 0; i < n; ++i) {
      crowd->push_back(std::make_unique<RawClient>(socket_path));
      served += Served(*crowd->back());
    }
    if (served >= expected) break;
  }
  return served;
}

// 0 when the server carried out a request on a connection of this process, else 1.
int ServedHere(const std::string& socket_path) {
  RawClient client(socket_path);
  return Served(client) ? 0 : 1;
}

TEST(ServerLimits, OneUsersConnectionsLeaveRoomForAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  testing::PrivateDirectory dir;
  const std::string socket_path = dir.File("recmgr.sock");
  testing::ServerProcess server(socket_path);
  // nobody's group is let in; at most 6 of the 8 connections are one user's.
  ASSERT_TRUE(server.Start({"--max-clients", "8", "--max-per-user", "6", "--allow-group", "nogroup",
                            "--idle-timeout", "0"}));
  std::vector<std::unique_ptr<RawClient>> crowd;
  EXPECT_EQ(ServedOfCrowd(socket_path, 8, 6, &crowd), 6);
  // Another user still gets in, through the two connections left.
  EXPECT_EQ(testing::AsOtherUser(65534, 65534, true, [&] { return ServedHere(socket_path); }), 0);
  EXPECT_EQ(server.Stop(), 0);
}

TEST(ServerLimits, ByDefaultOneUserHoldsThreeQuartersOfTheConnections) {
  testing::PrivateDirectory dir;
  const std::string socket_path = dir.File("recmgr.sock");
  testing::ServerProcess server(socket_path);
  ASSERT_TRUE(server.Start({"--max-clients", "8"}));
  std::vector<std::unique_ptr<RawClient>> crowd;
  EXPECT_EQ(ServedOfCrowd(socket_path, 8, 6, &crowd), 6);
  // Once some leave, the user is served again.
  crowd.clear();
  EXPECT_TRUE(testing::Eventually([&] { return ServedHere(socket_path) == 0; }));
  EXPECT_EQ(server.Stop(), 0);
}

// A silent connection is closed after the time-out, its open file with it; one that keeps
// talking stays, and the closed one's place is free for a newcomer.
TEST(ServerLimits, SilentConnectionsAreClosedAfterTheIdleTimeOut) {
  testing::PrivateDirectory dir;
  const std::string socket_path = dir.File("recmgr.sock");
  const std::string parts = dir.File("parts.dat");
  std::string error;
  ASSERT_TRUE(testing::WritePartsFile(parts, {"bolt", "nut"}, &error)) << error;
  testing::ServerProcess server(socket_path);
  ASSERT_TRUE(server.Start({"--idle-timeout", "1", "--max-clients", "2", "--max-per-user", "2"}));
  std::vector<std::unique_ptr<RawClient>> pair;
  ASSERT_EQ(ServedOfCrowd(socket_path, 2, 2, &pair), 2);
  RawClient& silent = *pair[0];
  RawClient& talking = *pair[1];
  ASSERT_TRUE(silent.Send({kOpen, std::vector<uint8_t>(64), parts}));
  ASSERT_EQ(silent.answer().status, 0);
  // Both places are taken now.
  EXPECT_NE(ServedHere(socket_path), 0);
  const auto start = std::chrono::steady_clock::now();
  uint8_t buffer[64];
  long closed = -1;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(4)) {
    ASSERT_TRUE(Served(talking));
    closed = ReceiveMessage(silent.fd(), buffer, sizeof buffer, 200);
    if (closed >= 0) break;
  }
  EXPECT_EQ(closed, 0) << "the silent connection was not closed";
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800));
  // What it sends now is refused by the closed connection itself.
  EXPECT_FALSE(silent.Send({kGetFirst, std::vector<uint8_t>(64), ""}));
  EXPECT_TRUE(Served(talking));
  EXPECT_TRUE(testing::Eventually([&] { return ServedHere(socket_path) == 0; }));
  EXPECT_EQ(server.Stop(), 0);
}

TEST(ServerLimits, TheMemoryOfConnectionsThatLeftGoesBack) {
  if (VORLENT_ASAN || VORLENT_TSAN) {
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory on purpose";
  }
  testing::PrivateDirectory dir;
  const std::string socket_path = dir.File("recmgr.sock");
  testing::ServerProcess server(socket_path);
  // Room for a crowd and the one before it, whose connections may still be ending.
  ASSERT_TRUE(server.Start({"--max-clients", "1000"}));
  constexpr int kClients = 200;
  auto crowd_comes_and_goes = [&] {
    std::vector<std::unique_ptr<RawClient>> crowd;
    for (int i = 0; i < kClients; ++i) {
      crowd.push_back(std::make_unique<RawClient>(socket_path));
      ASSERT_TRUE(Served(*crowd.back())) << i;
    }
  };
  ASSERT_EQ(ServedHere(socket_path), 0);
  const long before = server.ResidentKilobytes();
  crowd_comes_and_goes();
  crowd_comes_and_goes();
  // About 130 kB of buffers a connection: kept, they would be some 25 MB here.
  long after = 0;
  EXPECT_TRUE(testing::Eventually([&] {
    after = server.ResidentKilobytes();
    return after - before < 4096;
  })) << "from "
      << before << " kB to " << after << " kB";
  EXPECT_EQ(server.Stop(), 0);
}

// Files opened and closed one after another: what the server keeps mapped of them stays within
// its cache's bound, and so does what files held open on a connection leave once it ends.
TEST(ServerLimits, MappedFilesStayWithinTheCacheLimit) {
  testing::PrivateDirectory dir;
  const std::string socket_path = dir.File("recmgr.sock");
  testing::ServerProcess server(socket_path);
  constexpr size_t kLimit = size_t{1} << 20;
  ASSERT_TRUE(server.Start({"--cache-limit", "1"}));
  // Files of about 40 kB to 1.3 MB: the last ones alone are over the bound.
  std::vector<std::string> files;
  for (int i = 0; i < 12; ++i) {
    std::vector<std::string> names(static_cast<size_t>(1000 + 300 * i * i), "part");
    files.push_back(dir.File("f" + std::to_string(i) + ".dat"));
    std::string error;
    ASSERT_TRUE(testing::WritePartsFile(files.back(), names, &error)) << error;
  }
  auto open = [&](RawClient& who, const std::string& path) {
    ASSERT_TRUE(who.Send({kOpen, std::vector<uint8_t>(64), path}));
    ASSERT_EQ(who.answer().status, 0) << path;
    ASSERT_TRUE(who.Send({kGetFirst, std::vector<uint8_t>(64), ""}));
    ASSERT_EQ(who.answer().status, 0) << path;
  };
  RawClient client(socket_path);
  for (const std::string& path : files) {
    open(client, path);
    ASSERT_TRUE(client.Send({kClose, std::vector<uint8_t>(64), ""}));
    ASSERT_EQ(client.answer().status, 0);
    EXPECT_LE(MappedBytesUnder(server.pid(), dir.path()), kLimit) << path;
  }
  // Held open, files stay mapped beyond the bound; they go when their client does.
  auto holder = std::make_unique<RawClient>(socket_path);
  for (size_t i = files.size() - 3; i < files.size(); ++i) open(*holder, files[i]);
  EXPECT_GT(MappedBytesUnder(server.pid(), dir.path()), kLimit);
  holder.reset();
  EXPECT_TRUE(testing::Eventually([&] {
    return MappedBytesUnder(server.pid(), dir.path()) <= kLimit;
  })) << MappedBytesUnder(server.pid(), dir.path());
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace vorlent
