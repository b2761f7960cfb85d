// The transport without its server: however the server goes away (closed, killed, stopped),
// every call keeps its answer, read in this process over the descriptors the transport kept
// with the caller's position carried over; the next Open goes back to a server that answers
// again, and a server restarted under an open file has it opened there again. A block that
// names no file held gets status 3 either way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/btrieve/held_files.h"
#include "platform/btrieve/multi_user_client.h"
#include "tests/multiuser/client_fixture.h"
#include "tests/multiuser/server_process.h"

namespace vorlent {
namespace {

using testing::MultiUserClientTest;
using testing::ProcessState;

constexpr int16_t kStatusFileNotOpen = 3;
constexpr int16_t kStatusInvalidPositioning = 8;

class ServerAbsenceTest : public MultiUserClientTest {
 protected:
  // The record's 4-byte position, from Get Position.
  uint32_t Position(int16_t* status) {
    uint16_t length = testing::kPartsRecordBytes;
    *status = Call(operations::kGetPosition, &length);
    uint32_t position = 0;
    std::memcpy(&position, TheDataSegment.dataBuffer, sizeof position);
    return position;
  }
  std::string Direct(uint32_t position, int16_t* status) {
    std::memcpy(TheDataSegment.dataBuffer, &position, sizeof position);
    return Get(operations::kGetDirect, status);
  }
  int16_t Close() {
    uint16_t length = testing::kPartsRecordBytes;
    return Call(operations::kClose, &length);
  }
};

enum class Absence { kClosed, kKilled, kStopped };

TEST_F(ServerAbsenceTest, HoweverTheServerGoesAwayEveryCallKeepsItsAnswer) {
  struct Case {
    const char* what;
    Absence absence;
  } cases[] = {
      {"closed", Absence::kClosed},
      {"killed", Absence::kKilled},
      {"stopped", Absence::kStopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ResetVorlentState();
    MapDataSegment();
    testing::ServerProcess real(socket_path);
    if (c.absence == Absence::kClosed) {
      StartServer();
    } else {
      ASSERT_TRUE(real.Start());
    }
    ASSERT_EQ(Open(), 0);
    int16_t status;
    EXPECT_EQ(Get(operations::kGetFirst, &status), "bolt");
    const uint32_t bolt = Position(&status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Get(operations::kGetNext, &status), "nut");
    const uint32_t nut = Position(&status);

    switch (c.absence) {
      case Absence::kClosed:
        server->Stop();
        break;
      case Absence::kKilled:
        ASSERT_EQ(::kill(real.pid(), SIGKILL), 0);
        ASSERT_TRUE(testing::Eventually([&] { return ProcessState(real.pid()) == 'Z'; }));
        break;
      case Absence::kStopped:
        ASSERT_EQ(::kill(real.pid(), SIGSTOP), 0);
        ASSERT_TRUE(testing::Eventually([&] { return ProcessState(real.pid()) == 'T'; }));
        break;
    }
    // The first call finds the server gone; it and every later one answer as before.
    EXPECT_EQ(Get(operations::kGetNext, &status), "washer");
    EXPECT_EQ(status, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Get(operations::kGetPrevious, &status), "nut");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Position(&status), nut);
    EXPECT_EQ(Direct(bolt, &status), "bolt");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Get(operations::kGetNext, &status), "nut");
    // Once found gone, the server is not waited for again until the next Open.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kSilenceMs));
    EXPECT_EQ(Close(), 0);
    Get(operations::kGetNext, &status);
    EXPECT_EQ(status, kStatusFileNotOpen);
    // A file opened now is read here too.
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(Get(operations::kGetLast, &status), "washer");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Close(), 0);
    EXPECT_EQ(pc.CountInterrupts(kYieldInterrupt), 0);  // never a repeat
    if (c.absence == Absence::kClosed) server.reset();
  }
}

TEST_F(ServerAbsenceTest, TheNextOpenAfterTheServerAnswersAgainGoesBackToIt) {
  StartServer();
  // Detection and requests from another thread meanwhile find the transport's state whole.
  std::atomic<bool> done{false};
  std::thread prober([&] {
    while (!done) client.ServerAnswers();
  });
  ASSERT_EQ(Open(), 0);
  int16_t status;
  EXPECT_EQ(Get(operations::kGetFirst, &status), "bolt");
  server->Stop();
  EXPECT_EQ(Get(operations::kGetNext, &status), "nut");
  StartServer();
  // The file that was opened here again stays here until it is closed.
  EXPECT_EQ(Get(operations::kGetNext, &status), "washer");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(manager.OpenFileCount(), 0);
  EXPECT_EQ(Close(), 0);
  const uint64_t served = server->stats().done;
  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(manager.OpenFileCount(), 1);
  EXPECT_EQ(Get(operations::kGetLast, &status), "washer");
  EXPECT_EQ(server->stats().done, served + 2);
  EXPECT_EQ(Close(), 0);
  EXPECT_EQ(manager.OpenFileCount(), 0);
  done = true;
  prober.join();
}

TEST_F(ServerAbsenceTest, AServerRestartedUnderAnOpenFileHasItOpenedThereAgain) {
  StartServer();
  ASSERT_EQ(Open(), 0);
  int16_t status;
  EXPECT_EQ(Get(operations::kGetFirst, &status), "bolt");
  EXPECT_EQ(Get(operations::kGetNext, &status), "nut");
  server->Stop();
  StartServer();
  EXPECT_EQ(Get(operations::kGetNext, &status), "washer");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(manager.OpenFileCount(), 1);  // on the new server
  EXPECT_EQ(Get(operations::kGetPrevious, &status), "nut");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Close(), 0);
  EXPECT_EQ(manager.OpenFileCount(), 0);
  EXPECT_EQ(server->stats().rejected, 0u);
}

// A file written to while the server held it is in another state than the caller's position:
// opened elsewhere, that position could name another record. So the call answers 2, never a
// record; the caller can close it and open it afresh.
TEST_F(ServerAbsenceTest, AFileChangedSinceItWasOpenedIsNotReadFromTheCarriedPosition) {
  struct Case {
    const char* what;
    bool restart;
  } cases[] = {{"the server stopped", false}, {"the server restarted", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ResetVorlentState();
    MapDataSegment();
    StartServer();
    ASSERT_EQ(Open(), 0);
    int16_t status;
    EXPECT_EQ(Get(operations::kGetFirst, &status), "bolt");
    // Rewritten in place with a record before the others: by number, the position now names
    // the record before the one it stood on.
    std::string error;
    const std::string longer = dir.File("longer.dat");
    ASSERT_TRUE(testing::WritePartsFile(longer, {"axle", "bolt", "nut", "washer"}, &error));
    std::ifstream in(longer, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(parts, std::ios::binary | std::ios::trunc).write(bytes.data(), std::ssize(bytes));
    server->Stop();
    if (c.restart) StartServer();
    Get(operations::kGetNext, &status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(Close(), 0);
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(Get(operations::kGetFirst, &status), "axle");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Get(operations::kGetNext, &status), "bolt");
    EXPECT_EQ(Close(), 0);
    server.reset();
    ASSERT_TRUE(testing::WritePartsFile(parts, {"bolt", "nut", "washer"}, &error)) << error;
  }
}

// A real server killed and started again between two calls: the same, with the program.
TEST_F(ServerAbsenceTest, ARealServerKilledAndStartedAgainUnderAnOpenFileServesIt) {
  testing::ServerProcess real(socket_path);
  ASSERT_TRUE(real.Start());
  ASSERT_EQ(Open(), 0);
  int16_t status;
  EXPECT_EQ(Get(operations::kGetLast, &status), "washer");
  ASSERT_EQ(::kill(real.pid(), SIGKILL), 0);
  real.Stop();  // reaps it
  ASSERT_TRUE(real.Start());
  EXPECT_EQ(Get(operations::kGetPrevious, &status), "nut");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Close(), 0);
}

TEST_F(ServerAbsenceTest, ABlockThatNamesNoFileHeldGetsStatus3WithOrWithoutTheServer) {
  StartServer();
  ASSERT_EQ(Open(), 0);
  int16_t status;
  EXPECT_EQ(Get(operations::kGetFirst, &status), "bolt");
  uint8_t held[kPositionBlockBytes];
  std::memcpy(held, TheDataSegment.positionBlock, sizeof held);
  ASSERT_EQ(Close(), 0);
  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(Get(operations::kGetFirst, &status), "bolt");
  uint8_t open[kPositionBlockBytes];
  std::memcpy(open, TheDataSegment.positionBlock, sizeof open);

  struct Case {
    const char* what;
    void (*spoil)(uint8_t* block, const uint8_t* closed);
    int16_t status;
  } cases[] = {
      {"an empty block", [](uint8_t* b, const uint8_t*) { std::memset(b, 0, kPositionBlockBytes); },
       kStatusFileNotOpen},
      {"a closed file's block",
       [](uint8_t* b, const uint8_t* closed) { std::memcpy(b, closed, kPositionBlockBytes); },
       kStatusFileNotOpen},
      {"another serial", [](uint8_t* b, const uint8_t*) { b[9] ^= 0x5A; }, kStatusFileNotOpen},
      {"another client", [](uint8_t* b, const uint8_t*) { b[17] ^= 0x5A; }, kStatusFileNotOpen},
      {"no tag", [](uint8_t* b, const uint8_t*) { b[0] = 'X'; }, kStatusFileNotOpen},
      {"its file's block, its position spoiled",
       [](uint8_t* b, const uint8_t*) { std::memset(b + 24, 0xFF, 8); }, kStatusInvalidPositioning},
  };
  for (bool gone : {false, true}) {
    if (gone) server->Stop();
    for (const Case& c : cases) {
      std::memcpy(TheDataSegment.positionBlock, open, sizeof open);
      c.spoil(TheDataSegment.positionBlock, held);
      Get(operations::kGetNext, &status);
      EXPECT_EQ(status, c.status) << c.what << (gone ? ", server gone" : "");
    }
  }
  // The file itself reads on, here now.
  std::memcpy(TheDataSegment.positionBlock, open, sizeof open);
  EXPECT_EQ(Get(operations::kGetNext, &status), "nut");
  EXPECT_EQ(status, 0);
}

// Opens over the caller's one block without a Close let the file it named go: the transport
// never runs out of room for them, with or without the server.
TEST_F(ServerAbsenceTest, OpensWithoutClosesNeverFillTheTransportsFiles) {
  StartServer();
  int16_t status;
  for (bool gone : {false, true}) {
    if (gone) server->Stop();
    for (size_t i = 0; i < 2 * btrieve::HeldFiles::kCapacity; ++i) ASSERT_EQ(Open(), 0) << i;
    EXPECT_EQ(Get(operations::kGetLast, &status), "washer");
    EXPECT_EQ(status, 0);
  }
}

// Each file open through the transport is held for the server's absence; beyond the table's
// room an Open answers 86 (file table full) rather than open a file that could not be kept.
TEST_F(ServerAbsenceTest, OneOpenBeyondTheFilesHeldAnswers86UntilOneIsClosed) {
  StartServer();
  constexpr size_t kHeld = btrieve::HeldFiles::kCapacity;
  std::vector<std::array<uint8_t, kPositionBlockBytes>> blocks(kHeld);
  for (size_t i = 0; i < kHeld; ++i) {
    std::memset(TheDataSegment.positionBlock, 0, kPositionBlockBytes);
    ASSERT_EQ(Open(), 0) << i;
    std::memcpy(blocks[i].data(), TheDataSegment.positionBlock, kPositionBlockBytes);
  }
  std::memset(TheDataSegment.positionBlock, 0, kPositionBlockBytes);
  EXPECT_EQ(Open(), 86);
  std::memcpy(TheDataSegment.positionBlock, blocks[7].data(), kPositionBlockBytes);
  ASSERT_EQ(Close(), 0);
  EXPECT_EQ(Open(), 0);
  // Every one of them still reads with the server gone.
  server->Stop();
  int16_t status;
  for (size_t i = 0; i < kHeld; ++i) {
    if (i == 7) continue;
    std::memcpy(TheDataSegment.positionBlock, blocks[i].data(), kPositionBlockBytes);
    EXPECT_EQ(Get(operations::kGetLast, &status), "washer") << i;
    EXPECT_EQ(status, 0) << i;
  }
}

}  // namespace
}  // namespace vorlent
