// The interrupt 2Fh transport on the simulated PC, reached through Vorlent's own
// RecordManagerCall, talking to a real server on a Unix-domain socket: detection, process ids,
// repeats, bounds-checked buffers, and a server restarted between two requests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/btrieve/index_cache.h"
#include "platform/btrieve/multi_user_client.h"
#include "platform/btrieve/record_manager.h"
#include "platform/btrieve/server_engine.h"
#include "platform/pc/simulated_pc.h"
#include "recmgr/data_segment.h"
#include "recmgr/record_manager_call.h"
#include "recmgr/record_operations.h"
#include "tests/multiuser/client_fixture.h"
#include "tests/multiuser/parts_file.h"
#include "tests/multiuser/server_fixture.h"
#include "tests/multiuser/server_process.h"
#include "tests/support/vorlent_state.h"

namespace vorlent {
namespace {

using testing::GatedExecutor;
using testing::MultiUserClientTest;

TEST_F(MultiUserClientTest, DetectionAnswersMOnlyWhileTheServerAnswers) {
  Registers regs;
  regs.ax = 0xAB00;
  pc.Interrupt(kMultiplexInterrupt, regs);
  EXPECT_EQ(regs.al(), 0x00);
  StartServer();
  regs.ax = 0xAB00;
  pc.Interrupt(kMultiplexInterrupt, regs);
  EXPECT_EQ(regs.al(), kMultiUserPresentAnswer);
  server->Stop();
  regs.ax = 0xAB00;
  pc.Interrupt(kMultiplexInterrupt, regs);
  EXPECT_EQ(regs.al(), 0x00);
  // Other multiplex functions are not the transport's.
  regs.ax = 0x5453;
  EXPECT_FALSE(client.Multiplex(regs));
  EXPECT_EQ(regs.ax, 0x5453);
}

TEST_F(MultiUserClientTest, RequestsGoThroughTheServerUnderTheIdItGave) {
  StartServer();
  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(TheRecordManagerDetection.multiUser, 1);
  const uint16_t id = TheRecordManagerDetection.processId;
  EXPECT_NE(id, 0);
  int16_t status;
  EXPECT_EQ(Get(operations::kGetFirst, &status), "bolt");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Get(operations::kGetNext, &status), "nut");
  uint16_t short_length = 3;
  EXPECT_EQ(Call(operations::kGetNext, &short_length), kStatusDataBufferShort);
  EXPECT_EQ(short_length, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(TheDataSegment.dataBuffer), 3), "was");
  Get(operations::kGetNext, &status);
  EXPECT_EQ(status, kStatusEndOfFile);
  // The first request went without an id, every later one with the id it brought back.
  int first = -1, later = 0;
  for (int i = 0; i < pc.interrupt_count(); ++i) {
    const auto& r = pc.interrupt(i);
    if (r.number != kMultiplexInterrupt || r.in.ax == 0xAB00) continue;
    if (first < 0) {
      first = r.in.ax;
      EXPECT_EQ(r.in.bx, 0);
    } else {
      EXPECT_EQ(r.in.ax, 0xAB02);
      EXPECT_EQ(r.in.bx, id);
      ++later;
    }
  }
  EXPECT_EQ(first, 0xAB01);
  EXPECT_EQ(later, 4);
}

TEST_F(MultiUserClientTest, ABusyServerMakesTheCallerYieldAndRepeat) {
  StartServer(1);
  ASSERT_EQ(Open(), 0);
  testing::RawClient other(socket_path);
  ASSERT_TRUE(other.Send({operations::kOpen, std::vector<uint8_t>(32), parts}));
  // The other client's request holds the only slot until the caller has yielded once.
  gated.Hold(operations::kGetFirst);
  std::thread holder([&] {
    EXPECT_TRUE(other.Send({operations::kGetFirst, std::vector<uint8_t>(32), ""}));
  });
  ASSERT_TRUE(testing::Eventually([&] { return gated.waiting() == 1; }));
  int yields = 0;
  pc.InstallHandler(
      kYieldInterrupt,
      [&](Registers& regs) {
        EXPECT_EQ(regs.ax, 0x0200);
        if (++yields == 2) gated.Release();
      },
      0xF100, 0x10);
  const int executed = gated.executed();
  int16_t status;
  EXPECT_EQ(Get(operations::kGetLast, &status), "washer");
  EXPECT_EQ(status, 0);
  holder.join();
  EXPECT_GE(yields, 2);
  EXPECT_EQ(server->stats().repeats, static_cast<uint64_t>(yields));
  // The other client's held request and the caller's, each once.
  EXPECT_EQ(gated.executed(), executed + 2);
}

TEST_F(MultiUserClientTest, BuffersOutsideTheSegmentNeverReachTheServer) {
  StartServer();
  ASSERT_EQ(Open(), 0);
  const uint64_t done = server->stats().done;
  struct Case {
    const char* what;
    int at;           // the far pointer to spoil
    uint16_t offset;  // its new offset
  } cases[] = {
      {"data buffer past the end", 0, 0xFFF0},
      {"position block past the end", 10, 0xFFA0},
      {"key buffer past the end", 16, 0xFFFE},
  };
  for (const Case& c : cases) {
    // A block built as RecordManagerCall builds it, then one pointer moved.
    uint8_t* block = TheDataSegment.parameterBlock;
    uint16_t length = testing::kPartsRecordBytes;
    ASSERT_EQ(Call(operations::kGetFirst, &length), 0);
    block[c.at] = static_cast<uint8_t>(c.offset & 0xFF);
    block[c.at + 1] = static_cast<uint8_t>(c.offset >> 8);
    TheDataSegment.statusWord = 0;
    Registers regs;
    regs.ax = 0xAB02;
    regs.bx = TheRecordManagerDetection.processId;
    regs.ds = kVorlentDataSegment;
    regs.dx = static_cast<uint16_t>(DataSegmentOffset(block, 28));
    pc.Interrupt(kMultiplexInterrupt, regs);
    EXPECT_EQ(regs.al(), 0) << c.what;
    EXPECT_EQ(TheDataSegment.statusWord, 1) << c.what;
  }
  EXPECT_EQ(server->stats().done, done + 3);  // only the three good Get Firsts
}

TEST_F(MultiUserClientTest, AServerRestartedBetweenTwoRequestsIsReachedAtOnce) {
  StartServer();
  ASSERT_EQ(Open(), 0);
  const uint16_t id = TheRecordManagerDetection.processId;
  // The caller's connection now leads nowhere, and the new server has never heard of its id.
  server->Stop();
  StartServer();
  ASSERT_EQ(Open(), 0);
  int16_t status;
  EXPECT_EQ(Get(operations::kGetFirst, &status), "bolt");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(TheRecordManagerDetection.processId, id);
  EXPECT_EQ(server->stats().rejected, 0u);
}

// The server closes a connection left silent, its files with it; the client holds the file,
// so the caller's next move goes on from the record it stood on (opened again on a new
// connection), and the next Open is served at once, under the id the caller keeps.
TEST_F(MultiUserClientTest, AConnectionClosedForSilenceGoesOnWhereItStood) {
  StartServer(0, false, 0, 200);
  ASSERT_EQ(Open(), 0);
  const uint16_t id = TheRecordManagerDetection.processId;
  int16_t status;
  EXPECT_EQ(Get(operations::kGetFirst, &status), "bolt");
  ASSERT_TRUE(testing::Eventually([&] { return server->stats().idle_closed == 1; }));
  ASSERT_TRUE(testing::Eventually([&] { return manager.OpenFileCount() == 0; }));
  EXPECT_EQ(Get(operations::kGetNext, &status), "nut");
  EXPECT_EQ(status, 0);
  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(Get(operations::kGetLast, &status), "washer");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(TheRecordManagerDetection.processId, id);
  EXPECT_EQ(server->stats().rejected, 0u);
}

// The client opens the file, so a relative path means what it means to the caller, whatever
// the server's own working directory (a daemon's is /).
TEST_F(MultiUserClientTest, ARelativePathIsTheCallersAndAMissingFileNeverReachesTheServer) {
  StartServer();
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  const uint64_t done = server->stats().done;
  EXPECT_EQ(Open("parts.dat"), 0);
  EXPECT_EQ(Open("missing.dat"), 12);
  EXPECT_EQ(Open("./"), 30);  // a directory opens, and the server finds it no Btrieve file
  ASSERT_EQ(::chdir(here), 0);
  int16_t status;
  EXPECT_EQ(Get(operations::kGetLast, &status), "washer");
  EXPECT_EQ(server->stats().done, done + 3);  // the two Opens that opened something, the Get
}

TEST_F(MultiUserClientTest, AServerBusyLongerThanTheSilenceIsWaitedForWhileItAnswersHellos) {
  StartServer();
  ASSERT_EQ(Open(), 0);
  const uint64_t connections = server->stats().connections;
  gated.Hold(operations::kGetFirst);
  std::thread releaser([&] {
    // Released only after the caller has twice asked whether the server is still there.
    EXPECT_TRUE(
        testing::Eventually([&] { return server->stats().connections >= connections + 2; }));
    gated.Release();
  });
  int16_t status;
  EXPECT_EQ(Get(operations::kGetFirst, &status), "bolt");
  EXPECT_EQ(status, 0);
  releaser.join();
}

// As root: a client running as another user in the allowed group reaches through the server
// only the files it can open itself, each with the status that an Open in its own process
// gives; a file it cannot open and a path it cannot search look alike, so nothing is probed.
TEST_F(MultiUserClientTest, AMemberOfTheAllowedGroupReadsOnlyWhatItCouldOpenItself) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  constexpr uid_t kMember = 65534;
  constexpr gid_t kGroup = 54321;
  socket_path = dir.File("shared/recmgr.sock");
  StartServer(0, true, kGroup);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);  // the member may pass through, no more
  std::string error;
  const std::string secret = dir.File("private/secret.dat");
  const std::string closed = dir.File("public/closed.dat");
  const std::string open = dir.File("public/open.dat");
  ASSERT_EQ(::mkdir(dir.File("private").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(dir.File("public").c_str(), 0755), 0);
  for (const std::string& path : {secret, closed, open}) {
    ASSERT_TRUE(testing::WritePartsFile(path, {"bolt", "nut"}, &error)) << error;
  }
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  ASSERT_EQ(::chmod(closed.c_str(), 0600), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0644), 0);
  struct Case {
    std::string path;
    int16_t status;
  };
  const Case cases[] = {
      {secret, 46},  // the server's own user's file in its private directory
      {dir.File("private/missing.dat"), 46},  // looks like the one that exists
      {closed, 46},
      {dir.File("public/missing.dat"), 12},
      {open, 0},
  };
  constexpr int kCases = sizeof cases / sizeof cases[0];
  int results[2];
  ASSERT_EQ(::pipe(results), 0);
  int exit_status = testing::AsOtherUser(kMember, kGroup, false, [&] {
    MultiUserClient member(pc, socket_path);
    pc.InstallHandler(
        kMultiplexInterrupt, [&](Registers& regs) { member.Multiplex(regs); }, 0xF100, 0);
    btrieve::IndexCache own_cache;
    btrieve::RecordManager direct(&own_cache);
    int16_t found[kCases][2];  // through the server, in the member's own process
    for (int i = 0; i < kCases; ++i) {
      TheRecordManagerDetection = {};
      found[i][0] = Open(cases[i].path);
      uint8_t position[128] = {}, data[32], key[255] = {};
      std::memcpy(key, cases[i].path.c_str(), cases[i].path.size());
      uint16_t length = sizeof data;
      found[i][1] = direct.Execute(0, position, data, &length, key, 255, 0, 0);
    }
    int16_t status;
    std::string first = Get(operations::kGetFirst, &status);  // on the file it could open
    // Naming the secret file without a descriptor gets nothing from the server either.
    testing::RawClient raw(socket_path);
    bool refused = raw.Send({operations::kOpen, std::vector<uint8_t>(32), secret, 255, 0, -1}) &&
                   raw.answer().kind == wire::AnswerKind::kRejected;
    bool written = ::write(results[1], found, sizeof found) == sizeof found;
    return written && status == 0 && first == "bolt" && refused && member.ServerAnswers() ? 0 : 1;
  });
  ::close(results[1]);
  int16_t found[kCases][2] = {};
  EXPECT_EQ(::read(results[0], found, sizeof found), static_cast<ssize_t>(sizeof found));
  ::close(results[0]);
  EXPECT_EQ(exit_status, 0);
  for (int i = 0; i < kCases; ++i) {
    EXPECT_EQ(found[i][0], cases[i].status) << cases[i].path;
    EXPECT_EQ(found[i][0], found[i][1]) << cases[i].path;
  }
  EXPECT_GE(server->stats().done, 2u);  // the member was served: the open file and its record
}

}  // namespace
}  // namespace vorlent
