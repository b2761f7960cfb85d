// Get Next round trips per second: through vlt-recmgr's server on a Unix-domain socket against
// the in-process record manager, in the same run, with 1 and with 16 clients at once. Each
// client walks a file of 1000 records by key 0 and starts over at its end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/btrieve/record_manager.h"
#include "platform/btrieve/server.h"
#include "platform/btrieve/server_engine.h"
#include "platform/btrieve/server_protocol.h"
#include "platform/btrieve/server_socket.h"
#include "tests/multiuser/parts_file.h"

namespace vorlent {
namespace {

constexpr int16_t kOpen = 0, kGetNext = 6, kGetFirst = 12;
constexpr uint16_t kRecordRoom = 4096;

// One record manager and one server for the whole run, as vlt-recmgr holds them.
struct Shared {
  btrieve::RecordManager manager;
  RecordManagerExecutor executor{manager};
  std::string dir;
  std::string file;
  std::unique_ptr<RecordManagerServer> server;

  Shared() {
    char name[] = "/tmp/vlt-bench-XXXXXX";
    dir = ::mkdtemp(name);
    file = dir + "/parts.dat";
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) names.push_back("part" + std::to_string(i * 7919 % 1000));
    std::string error;
    if (!testing::WritePartsFile(file, names, &error)) std::abort();
    ServerOptions options;
    options.socket_path = dir + "/recmgr.sock";
    server = std::make_unique<RecordManagerServer>(executor, options);
    if (!server->Start(&error)) std::abort();
  }
  ~Shared() {
    server->Stop();
    ::unlink(file.c_str());
    ::rmdir(dir.c_str());
  }
};

Shared& TheShared() {
  static Shared shared;
  return shared;
}

// A caller's buffers for one open file.
struct Buffers {
  uint8_t position[128] = {};
  uint8_t data[kRecordRoom] = {};
  uint8_t key[255] = {};
};

void InProcessGetNext(benchmark::State& state) {
  Shared& shared = TheShared();
  const std::string& path = shared.file;
  const uint32_t client = 1000 + static_cast<uint32_t>(state.thread_index());
  Buffers b;
  std::memcpy(b.key, path.c_str(), path.size() + 1);
  uint16_t length = kRecordRoom;
  shared.manager.Execute(kOpen, b.position, b.data, &length, b.key, 255, 0, client);
  for (auto _ : state) {
    length = kRecordRoom;
    int16_t s =
        shared.manager.Execute(kGetNext, b.position, b.data, &length, b.key, 255, 0, client);
    if (s != 0) {
      length = kRecordRoom;
      shared.manager.Execute(kGetFirst, b.position, b.data, &length, b.key, 255, 0, client);
    }
  }
  shared.manager.CloseClient(client);
  state.SetItemsProcessed(state.iterations());
}

// One request over the socket, repeated while the server asks for it; the status.
int16_t RoundTrip(int fd, int16_t operation, Buffers& b, std::vector<uint8_t>& out,
                  std::vector<uint8_t>& in) {
  uint8_t bytes[kParameterBlockBytes] = {};
  ParameterBlock block(bytes);
  block.SetDataLength(kRecordRoom);
  block.SetWord(block_field::kOperation, static_cast<uint16_t>(operation));
  block.SetByte(block_field::kKeyLength, 255);
  block.SetWord(block_field::kInterface, kInterfaceIdentifier);
  size_t size = wire::EncodeRequest(0, bytes, b.position, b.data, b.key, out.data());
  for (;;) {
    long n =
        SendMessage(fd, out.data(), size) ? ReceiveMessage(fd, in.data(), in.size(), 5000) : -1;
    wire::Answer a;
    if (n <= 0 || !wire::DecodeAnswer(in.data(), static_cast<size_t>(n), &a)) return -1;
    if (a.kind == wire::AnswerKind::kRepeat) continue;
    if (a.kind != wire::AnswerKind::kDone) return -1;
    std::memcpy(b.position, a.position_block, 128);
    std::memcpy(b.data, a.data, a.data_length);
    return static_cast<int16_t>(a.status);
  }
}

void ServerGetNext(benchmark::State& state) {
  Shared& shared = TheShared();
  const std::string& path = shared.file;
  int fd = ConnectToServer(shared.dir + "/recmgr.sock");
  std::vector<uint8_t> out(wire::kMaxRequestBytes), in(wire::kMaxAnswerBytes);
  Buffers b;
  std::memcpy(b.key, path.c_str(), path.size() + 1);
  if (fd < 0 || RoundTrip(fd, kOpen, b, out, in) != 0) {
    state.SkipWithError("the server did not open the file");
    return;
  }
  for (auto _ : state) {
    int16_t s = RoundTrip(fd, kGetNext, b, out, in);
    if (s != 0) RoundTrip(fd, kGetFirst, b, out, in);
  }
  ::close(fd);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(InProcessGetNext)->Threads(1)->Threads(16)->UseRealTime();
BENCHMARK(ServerGetNext)->Threads(1)->Threads(16)->UseRealTime();

}  // namespace
}  // namespace vorlent

BENCHMARK_MAIN();
