// The server on a real Unix-domain socket, driven by raw clients: process ids, whose position
// blocks are whose, malformed messages, departing clients, repeats and refused peers.
#include "platform/btrieve/server.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/btrieve/index_cache.h"
#include "platform/btrieve/record_manager.h"
#include "platform/btrieve/server_engine.h"
#include "platform/btrieve/server_socket.h"
#include "tests/multiuser/parts_file.h"
#include "tests/multiuser/server_fixture.h"

namespace vorlent {
namespace {

using testing::AsOtherUser;
using testing::Eventually;
using testing::GatedExecutor;
using testing::RawClient;

[[maybe_unused]] constexpr int16_t kOpen = 0, kClose = 1, kGetNext = 6, kGetFirst = 12, kGetLast = 13;

// Requests pass from the server through gated and executor to manager, so a test can hold or count
// them at gated and see their effect in manager. Members are built in the order declared: dir
// comes first because the three paths are made from it, and server comes after the executors, so
// that it is destroyed before the objects it calls.
class ServerTest : public ::testing::Test {
 protected:
  // Walking the parts file with Get First and Get Next gives bolt, nut, washer, and the tests rely
  // on that order. The one record of the tools file differs from all of those, so an answer shows
  // which file was read.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(testing::WritePartsFile(parts, {"bolt", "nut", "washer"}, &error)) << error;
    ASSERT_TRUE(testing::WritePartsFile(tools, {"hammer"}, &error)) << error;
  }

  static ServerOptions At(const std::string& path) {
    ServerOptions options;
    options.socket_path = path;
    return options;
  }

  void StartServer(int slots = 0, bool group_allowed = false, gid_t group = 0) {
    ServerOptions options = At(socket_path);
    options.execution_slots = slots;
    options.group_allowed = group_allowed;
    options.group = group;
    // Takes log_mutex because the server may call this while the test's own thread is running; a
    // test takes the same mutex before it reads log.
    options.log = [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(log_mutex);
      log.push_back(line);
    };
    server = std::make_unique<RecordManagerServer>(gated, options);
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error;
  }

  static RawClient::Call OpenCall(const std::string& path) {
    return {kOpen, std::vector<uint8_t>(testing::kPartsRecordBytes, 0), path};
  }
  static RawClient::Call GetCall(int16_t op, uint16_t length = testing::kPartsRecordBytes) {
    return {op, std::vector<uint8_t>(length, 0), ""};
  }

  testing::PrivateDirectory dir;
  std::string socket_path = dir.File("recmgr.sock");
  std::string parts = dir.File("parts.dat");
  std::string tools = dir.File("tools.dat");
  btrieve::IndexCache cache;
  btrieve::RecordManager manager{&cache, btrieve::FileAccess::kDescriptorsOnly};
  RecordManagerExecutor executor{manager};
  GatedExecutor gated{executor};
  std::unique_ptr<RecordManagerServer> server;
  std::mutex log_mutex;
  std::vector<std::string> log;
};

TEST_F(ServerTest, ListensInAPrivateDirectoryAndRemovesTheSocketWhenStopped) {
  StartServer();
  struct stat st;
  ASSERT_EQ(::lstat(socket_path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u);
  // A second server on the same socket refuses to start and leaves the first one alone.
  RecordManagerServer second(gated, At(socket_path));
  std::string error;
  EXPECT_FALSE(second.Start(&error));
  EXPECT_NE(error.find("already"), std::string::npos) << error;
  // The Get comes without an Open, so its status does not matter: Send succeeding is enough to
  // show that the first server still answers.
  RawClient client(socket_path);
  ASSERT_TRUE(client.Send(GetCall(kGetFirst)));
  server->Stop();
  EXPECT_NE(::lstat(socket_path.c_str(), &st), 0);
}

TEST_F(ServerTest, RefusesADirectoryThatIsNotPrivate) {
  std::string open_dir = dir.File("open");
  ASSERT_EQ(::mkdir(open_dir.c_str(), 0755), 0);
  // The umask can take bits away from the mode given to mkdir. With a umask of 077 the directory
  // would come out as 0700, which is private, so chmod sets the mode exactly.
  ASSERT_EQ(::chmod(open_dir.c_str(), 0755), 0);
  RecordManagerServer s(gated, At(open_dir + "/recmgr.sock"));
  std::string error;
  EXPECT_FALSE(s.Start(&error));
  EXPECT_NE(error.find("private"), std::string::npos) << error;
}

TEST_F(ServerTest, EachConnectionGetsItsOwnProcessIdOnItsFirstRequest) {
  StartServer();
  RawClient a(socket_path), b(socket_path);
  ASSERT_TRUE(a.Send(OpenCall(parts)));
  ASSERT_TRUE(b.Send(OpenCall(parts)));
  EXPECT_EQ(a.answer().status, 0);
  EXPECT_NE(a.process_id, 0);
  EXPECT_NE(b.process_id, 0);
  EXPECT_NE(a.process_id, b.process_id);
  uint16_t first = a.process_id;
  ASSERT_TRUE(a.Send(GetCall(kGetFirst)));
  EXPECT_EQ(a.process_id, first);
  EXPECT_EQ(a.AnswerText(), "bolt");
  // A request may not speak for another connection's process.
  a.process_id = b.process_id;
  ASSERT_TRUE(a.Send(GetCall(kGetNext)));
  EXPECT_EQ(a.answer().kind, wire::AnswerKind::kRejected);
  // For a rejected message the answer's status holds the reject reason, not a Btrieve status.
  EXPECT_EQ(a.answer().status, static_cast<uint16_t>(wire::RejectReason::kForeignProcess));
}

TEST_F(ServerTest, APositionBlockIsValidOnlyForTheProcessThatOpenedIt) {
  StartServer();
  RawClient a(socket_path), b(socket_path);
  ASSERT_TRUE(a.Send(OpenCall(parts)));
  ASSERT_TRUE(b.Send(GetCall(kGetFirst)));  // b gets its id
  // b now holds an exact copy of a block that works for a, so the status 3 below can only come
  // from who is asking, not from damaged contents.
  std::memcpy(b.position, a.position, sizeof b.position);
  ASSERT_TRUE(b.Send(GetCall(kGetFirst)));
  EXPECT_EQ(b.answer().status, 3);
  ASSERT_TRUE(a.Send(GetCall(kGetFirst)));
  EXPECT_EQ(a.answer().status, 0);
}

TEST_F(ServerTest, MalformedMessagesAreRejectedWithoutEffectOnAnyone) {
  StartServer();
  RawClient bystander(socket_path), bad(socket_path);
  ASSERT_TRUE(bystander.Send(OpenCall(parts)));
  ASSERT_TRUE(bystander.Send(GetCall(kGetFirst)));
  ASSERT_TRUE(bad.Send(OpenCall(parts)));
  const int executed = gated.executed();

  std::vector<uint8_t> block =
      testing::ParameterBlock(kGetNext, testing::kPartsRecordBytes, 255, 0);
  // Starts at the largest size so that EncodeRequest has room, and is cut afterwards to the size
  // it returns. The exact size matters, since the "cut short" case takes one byte off the end.
  std::vector<uint8_t> good(wire::kMaxRequestBytes);
  uint8_t data[testing::kPartsRecordBytes] = {}, key[255] = {};
  good.resize(
      wire::EncodeRequest(bad.process_id, block.data(), bad.position, data, key, good.data()));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    wire::RejectReason why;
  };
  std::vector<Case> cases = {
      {"three bytes", {1, 2, 3}, wire::RejectReason::kBadSize},
      {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1),
       wire::RejectReason::kBadSize},
      {"too long", std::vector<uint8_t>(wire::kMaxRequestBytes + 100, 0),
       wire::RejectReason::kTooLong},
  };
  // Each spoiled copy starts from good again and has one byte changed, so no case can be rejected
  // for the fault of the one before.
  std::vector<uint8_t> spoiled = good;
  spoiled[0] = 'Z';
  cases.push_back({"foreign magic", spoiled, wire::RejectReason::kBadMagic});
  spoiled = good;
  spoiled[8 + 4] = 99;
  cases.push_back({"length beyond what was sent", spoiled, wire::RejectReason::kLengthMismatch});
  spoiled = good;
  spoiled[8 + 27] = 0;
  cases.push_back({"no interface identifier", spoiled, wire::RejectReason::kBadInterface});
  for (const Case& c : cases) {
    ASSERT_TRUE(bad.SendRaw(c.bytes)) << c.what;
    EXPECT_EQ(bad.answer().kind, wire::AnswerKind::kRejected) << c.what;
    EXPECT_EQ(bad.answer().status, static_cast<uint16_t>(c.why)) << c.what;
  }
  EXPECT_EQ(gated.executed(), executed);
  EXPECT_EQ(server->stats().rejected, cases.size());
  // Both connections go on where they were.
  ASSERT_TRUE(bad.SendRaw(good));
  EXPECT_EQ(bad.answer().kind, wire::AnswerKind::kDone);
  EXPECT_EQ(bad.answer().status, 8);  // no current record yet: nothing moved in between
  ASSERT_TRUE(bystander.Send(GetCall(kGetNext)));
  EXPECT_EQ(bystander.AnswerText(), "nut");
}

// Sends `call` with two descriptors attached, as no client of ours does.
bool SendWithTwoDescriptors(RawClient& client, const RawClient::Call& call, int a, int b) {
  std::vector<uint8_t> block = testing::ParameterBlock(
      call.operation, static_cast<uint16_t>(call.data.size()), call.key_length, 0);
  // The key goes out at its full length, and the zeros after a shorter path end it as a string.
  // call.key must not be longer than key_length, because the copy does not check.
  std::vector<uint8_t> key(call.key_length, 0);
  std::copy(call.key.begin(), call.key.end(), key.begin());
  std::vector<uint8_t> message(wire::kMaxRequestBytes);
  size_t size = wire::EncodeRequest(client.process_id, block.data(), client.position,
                                    call.data.data(), key.data(), message.data());
  iovec part{message.data(), size};
  // CMSG_SPACE counts the padding a control message needs, CMSG_LEN below only its header and
  // data. The alignment is needed because the buffer is accessed as a cmsghdr.
  alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
  msghdr m{};
  m.msg_iov = &part;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&m);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(2 * sizeof(int));
  int both[2] = {a, b};
  std::memcpy(CMSG_DATA(c), both, sizeof both);
  // The kernel passes on duplicates of the descriptors, so a and b may be the same one and both
  // stay the caller's to close. The result is false when the send fails or is partial, and when
  // Receive fails.
  return ::sendmsg(client.fd(), &m, MSG_NOSIGNAL) == static_cast<ssize_t>(size) && client.Receive();
}

TEST_F(ServerTest, AnOpenReadsOnlyTheDescriptorItCameWithNeverThePathItNames) {
  StartServer();
  RawClient first(socket_path);
  ASSERT_TRUE(first.Send(OpenCall(parts)));  // the file is cached from now on
  ASSERT_EQ(first.answer().status, 0);
  const int executed = gated.executed();

  int as_path = ::open(parts.c_str(), O_PATH | O_CLOEXEC);
  int write_only = ::open(tools.c_str(), O_WRONLY | O_CLOEXEC);
  int directory = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int other_file = ::open(tools.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_TRUE(as_path >= 0 && write_only >= 0 && directory >= 0 && other_file >= 0);
  struct Case {
    const char* what;
    RawClient::Call call;
    wire::AnswerKind kind;
    int status;  // the Open's status, or the reject reason
  } cases[] = {
      {"an Open without a descriptor (its path is never opened)",
       {kOpen, std::vector<uint8_t>(32), parts, 255, 0, -1},
       wire::AnswerKind::kRejected,
       static_cast<int>(wire::RejectReason::kDescriptor)},
      {"a Get with a descriptor",
       {kGetFirst, std::vector<uint8_t>(32), "", 255, 0, other_file},
       wire::AnswerKind::kRejected,
       static_cast<int>(wire::RejectReason::kDescriptor)},
      {"an O_PATH descriptor of a cached file, which needs no right to read it",
       {kOpen, std::vector<uint8_t>(32), parts, 255, 0, as_path},
       wire::AnswerKind::kDone,
       46},
      {"a write-only descriptor",
       {kOpen, std::vector<uint8_t>(32), tools, 255, 0, write_only},
       wire::AnswerKind::kDone,
       46},
      {"a directory",
       {kOpen, std::vector<uint8_t>(32), parts, 255, 0, directory},
       wire::AnswerKind::kDone,
       30},
  };
  RawClient client(socket_path);
  for (const Case& c : cases) {
    ASSERT_TRUE(client.Send(c.call)) << c.what;
    EXPECT_EQ(client.answer().kind, c.kind) << c.what;
    EXPECT_EQ(client.answer().status, c.status) << c.what;
  }
  // The descriptor decides, not the name in the key buffer: the parts file's name with the
  // tools file's descriptor opens the tools file.
  ASSERT_TRUE(client.Send({kOpen, std::vector<uint8_t>(32), parts, 255, 0, other_file}));
  ASSERT_EQ(client.answer().status, 0);
  ASSERT_TRUE(client.Send(GetCall(kGetFirst)));
  EXPECT_EQ(client.AnswerText(), "hammer");
  // Two descriptors with one Open: refused, both closed.
  ASSERT_TRUE(SendWithTwoDescriptors(client, OpenCall(parts), other_file, other_file));
  // The Open without a descriptor, the Get with one, and the Open with two.
  EXPECT_EQ(server->stats().rejected, 3u);
  EXPECT_EQ(manager.OpenFileCount(), 2);  // first's parts file, client's tools file
  // The three Opens in the table that end with kDone, the Open of the tools file and its Get
  // First. The three rejected requests are not in the count because they were stopped before the
  // executor.
  EXPECT_EQ(gated.executed(), executed + 5);
  for (int fd : {as_path, write_only, directory, other_file}) ::close(fd);
}

TEST_F(ServerTest, AClientThatGoesAwayMidRequestHasItsFilesClosed) {
  StartServer();
  RawClient other(socket_path);
  ASSERT_TRUE(other.Send(OpenCall(tools)));
  auto leaving = std::make_unique<RawClient>(socket_path);
  ASSERT_TRUE(leaving->Send(OpenCall(parts)));
  ASSERT_EQ(manager.OpenFileCount(), 2);
  uint32_t leaving_id = leaving->process_id;

  // Its next request is held inside the record manager when the client vanishes.
  gated.Hold(kGetFirst);
  std::vector<uint8_t> block = testing::ParameterBlock(kGetFirst, 16, 0, 0);
  std::vector<uint8_t> message(wire::kMaxRequestBytes);
  uint8_t data[16] = {};
  message.resize(wire::EncodeRequest(leaving->process_id, block.data(), leaving->position, data,
                                     nullptr, message.data()));
  // Sent by hand, because Send would also wait for the answer, and none can come before the gate
  // is released.
  ASSERT_TRUE(SendMessage(leaving->fd(), message.data(), message.size()));
  ASSERT_TRUE(Eventually([&] { return gated.waiting() == 1; }));
  // The client must go before the gate opens. The other way round, the request could be finished
  // first, and the test would no longer cover a departure in the middle of one.
  leaving.reset();
  gated.Release();

  // The server notices the departure in its own time, so the test waits for it; the one live
  // connection left is other's.
  ASSERT_TRUE(Eventually([&] { return server->stats().live == 1; }));
  EXPECT_EQ(gated.closed_clients(), std::vector<uint32_t>{leaving_id});
  EXPECT_EQ(manager.OpenFileCount(), 1);
  ASSERT_TRUE(other.Send(GetCall(kGetFirst)));
  EXPECT_EQ(other.AnswerText(), "hammer");
}

TEST_F(ServerTest, SlowClientsHoldUpNobodyElse) {
  StartServer();
  RawClient held(socket_path), deaf(socket_path), other(socket_path);
  ASSERT_TRUE(held.Send(OpenCall(parts)));
  ASSERT_TRUE(deaf.Send(OpenCall(parts)));
  ASSERT_TRUE(other.Send(OpenCall(parts)));
  // One client's request is stuck inside the record manager ...
  gated.Hold(kGetLast);
  // Send waits for the answer, so it needs a thread of its own while the gate is shut.
  std::thread stuck([&] { EXPECT_TRUE(held.Send(GetCall(kGetLast))); });
  ASSERT_TRUE(Eventually([&] { return gated.waiting() == 1; }));
  // ... another sends request after request and never reads an answer, until the server's
  // answers to it fill its socket and the server cannot send it more.
  std::vector<uint8_t> block = testing::ParameterBlock(kGetFirst, 4096, 255, 0);
  std::vector<uint8_t> request(wire::kMaxRequestBytes), data(4096), key(255);
  request.resize(wire::EncodeRequest(deaf.process_id, block.data(), deaf.position, data.data(),
                                     key.data(), request.data()));
  // On a non-blocking socket, send fails once there is no more room, which ends the loop below. A
  // blocking one would leave the test waiting there.
  ASSERT_EQ(::fcntl(deaf.fd(), F_SETFL, O_NONBLOCK), 0);
  int sent = 0;
  while (sent < 100000 && ::send(deaf.fd(), request.data(), request.size(), MSG_NOSIGNAL) > 0) {
    ++sent;
  }
  ASSERT_GT(sent, 10);
  // The third is served as if nothing were going on.
  for (int16_t op : {kGetFirst, kGetNext, kGetNext}) {
    ASSERT_TRUE(other.Send(GetCall(op)));
    EXPECT_EQ(other.answer().status, 0);
  }
  EXPECT_EQ(other.AnswerText(), "washer");
  gated.Release();
  // The thread writes held's answer, so it must have ended before that answer is read.
  stuck.join();
  EXPECT_EQ(held.AnswerText(), "washer");
}

TEST_F(ServerTest, FullSlotsAnswerRepeatAndTheRepeatIsCarriedOutOnce) {
  StartServer(1);
  RawClient a(socket_path), b(socket_path);
  ASSERT_TRUE(a.Send(OpenCall(parts)));
  ASSERT_TRUE(b.Send(OpenCall(parts)));
  gated.Hold(kGetFirst);
  std::thread held([&] { EXPECT_TRUE(a.Send(GetCall(kGetFirst))); });
  ASSERT_TRUE(Eventually([&] { return gated.waiting() == 1; }));
  // a's request is waiting at the gate and is not in this count yet, which is why the final count
  // is two higher and not one.
  const int executed = gated.executed();

  ASSERT_TRUE(b.Send(GetCall(kGetNext)));
  // RawClient hands the repeat answer to the test and does not try again by itself, so b has to
  // send the request a second time below.
  EXPECT_EQ(b.answer().kind, wire::AnswerKind::kRepeat);
  EXPECT_EQ(b.answer().process_id, b.process_id);
  gated.Release();
  held.join();
  EXPECT_EQ(a.AnswerText(), "bolt");
  // The repeated request had not been carried out: b's file still has no current record.
  ASSERT_TRUE(b.Send(GetCall(kGetNext)));
  EXPECT_EQ(b.answer().kind, wire::AnswerKind::kDone);
  EXPECT_EQ(b.answer().status, 8);
  // a's held request and b's repeated one, each carried out once.
  EXPECT_EQ(gated.executed(), executed + 2);
  EXPECT_EQ(server->stats().repeats, 1u);
}

TEST_F(ServerTest, AnOpenWhileAnotherClientOpensTheSameFileIsRepeated) {
  const std::string& real = parts;
  StartServer();
  RawClient a(socket_path), b(socket_path);
  gated.Hold(kOpen);
  std::thread building([&] { EXPECT_TRUE(a.Send(OpenCall(real))); });
  ASSERT_TRUE(Eventually([&] { return gated.waiting() == 1; }));
  // b has to get its answer while a's Open is still held, so this Send can run on the test's own
  // thread.
  ASSERT_TRUE(b.Send(OpenCall(real)));
  EXPECT_EQ(b.answer().kind, wire::AnswerKind::kRepeat);
  EXPECT_EQ(gated.waiting(), 1);
  gated.Release();
  building.join();
  EXPECT_EQ(a.answer().status, 0);
  ASSERT_TRUE(b.Send(OpenCall(real)));
  EXPECT_EQ(b.answer().kind, wire::AnswerKind::kDone);
  EXPECT_EQ(b.answer().status, 0);
  // Counts opens, not distinct files: a and b each have the same file open.
  EXPECT_EQ(manager.OpenFileCount(), 2);
  EXPECT_EQ(cache.IndexBuilds(), 1u);  // b found the index that a's Open built
}

// 0 when the server answered a hello, 1 when it closed the connection unanswered, 2 when the
// socket could not be reached.
int TryHello(const std::string& socket_path) {
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Copies at most one byte less than the field holds; addr starts zeroed, so the path stays
  // terminated even when it is cut.
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 2;
  uint8_t hello[wire::kHelloBytes];
  wire::EncodeHello(hello);
  uint8_t answer[64];
  // The server may have closed the connection before the hello goes out. MSG_NOSIGNAL makes that
  // an error from send and not a SIGPIPE that would end the process, and it counts as closed
  // unanswered.
  if (::send(fd, hello, sizeof hello, MSG_NOSIGNAL) != sizeof hello) return 1;
  return ReceiveMessage(fd, answer, sizeof answer, 5000) > 0 ? 0 : 1;
}

TEST_F(ServerTest, AConnectionFromAnotherUserIsRefusedAndLogged) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  StartServer();
  // The connect itself succeeds, and the server then closes the connection without an answer,
  // hence 1 and not 2.
  EXPECT_EQ(AsOtherUser(65534, 65534, true, [&] { return TryHello(socket_path); }), 1);
  EXPECT_EQ(server->stats().refused, 1u);
  EXPECT_EQ(server->stats().connections, 0u);
  std::lock_guard<std::mutex> lock(log_mutex);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("refused"), std::string::npos);
  // The owner is still served.
  RawClient owner(socket_path);
  EXPECT_TRUE(owner.Send(GetCall(kGetFirst)));
}

TEST_F(ServerTest, MembersOfTheAllowedGroupAreServed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  constexpr gid_t kGroup = 54321;
  // Set before StartServer, which reads it. SetUp has made no directory named shared, so the
  // server has to create it with the mode and group checked below.
  socket_path = dir.File("shared/recmgr.sock");
  StartServer(0, true, kGroup);
  struct stat st;
  ASSERT_EQ(::stat(dir.File("shared").c_str(), &st), 0);
  // 0710 lets the group pass through to the socket but not list the directory, and gives others
  // nothing.
  EXPECT_EQ(st.st_mode & 0777, 0710u);
  EXPECT_EQ(st.st_gid, kGroup);
  // dir itself is 0700: let the other user pass through it for this test.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
  // Both calls use the same user and differ in the group. Outside the group, the directory's mode
  // already stops the connect, so the result is 2 and not the 1 of a connection closed by the
  // server.
  EXPECT_EQ(AsOtherUser(65534, kGroup, false, [&] { return TryHello(socket_path); }), 0);
  EXPECT_EQ(AsOtherUser(65534, 65534, false, [&] { return TryHello(socket_path); }), 2);
}

}  // namespace
}  // namespace vorlent
