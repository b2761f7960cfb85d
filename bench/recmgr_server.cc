// Get Next round trips per second: through vlt-recmgr's server on a Unix-domain socket against
// the in-process record manager, in the same run, with 1 and with 16 clients at once. Each
// client walks a file of 1000 records by key 0 and starts over at its end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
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

// The run's private directory under $TMPDIR (else /tmp): the data file, the socket and its lock
// file. Removed when the run ends, however it ends: at exit, or on a signal that ends it, where
// only async-signal-safe calls on paths prepared beforehand are made.
class RunDirectory {
 public:
  RunDirectory() {
    // The handler first, so that no moment is left in which a signal could strand the folder;
    // it removes only what has been named by then.
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : kEndingSignals) ::sigaction(signal, &action, nullptr);
    const char* tmp = std::getenv("TMPDIR");
    int n = std::snprintf(dir_, sizeof dir_, "%s/vlt-bench-XXXXXX",
                          tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp");
    if (n < 0 || n + 32 > static_cast<int>(sizeof dir_) || ::mkdtemp(dir_) == nullptr) {
      std::fprintf(stderr, "bench_recmgr_server: no directory for the run in %s\n", dir_);
      dir_[0] = 0;
      std::exit(1);
    }
    // What is measured is the server, not the index cache on disk; and the run leaves no file
    // in the user's cache. The server started below inherits this.
    ::setenv("VORLENT_INDEX_CACHE", "off", 1);
    std::snprintf(file_, sizeof file_, "%s/parts.dat", dir_);
    std::snprintf(socket_, sizeof socket_, "%s/recmgr.sock", dir_);
    std::snprintf(lock_, sizeof lock_, "%s/recmgr.sock.lock", dir_);
  }
  ~RunDirectory() { Remove(); }

  std::string dir() const { return dir_; }
  std::string file() const { return file_; }
  std::string socket() const { return socket_; }

  static void Remove() {
    for (const char* path : {file_, socket_, lock_}) {
      if (path[0] != 0) ::unlink(path);
    }
    if (dir_[0] != 0) ::rmdir(dir_);
  }

 private:
  static constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGABRT,
                                           SIGSEGV, SIGBUS,  SIGFPE, SIGILL};
  static void OnFatalSignal(int signal) {
    Remove();
    ::raise(signal);  // the default action now: the run ends as the signal meant
  }
  // Static, so that the signal handler reaches them without any allocation.
  static inline char dir_[256] = {};
  static inline char file_[300] = {};
  static inline char socket_[300] = {};
  static inline char lock_[300] = {};
};

// One record manager and one server for the whole run, as vlt-recmgr holds them.
struct Shared {
  RunDirectory run;
  // The server reads only through descriptors, as vlt-recmgr does; the in-process record
  // manager opens paths, as a single vorlent does.
  btrieve::RecordManager manager{nullptr, btrieve::FileAccess::kDescriptorsOnly};
  btrieve::RecordManager in_process;
  RecordManagerExecutor executor{manager};
  std::string file = run.file();
  std::unique_ptr<RecordManagerServer> server;

  Shared() {
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) names.push_back("part" + std::to_string(i * 7919 % 1000));
    std::string error;
    ServerOptions options;
    options.socket_path = run.socket();
    server = std::make_unique<RecordManagerServer>(executor, options);
    if (!testing::WritePartsFile(file, names, &error) || !server->Start(&error)) {
      std::fprintf(stderr, "bench_recmgr_server: %s\n", error.c_str());
      server.reset();
      RunDirectory::Remove();  // exit does not destroy a static still being made
      std::exit(1);
    }
  }
  ~Shared() { server->Stop(); }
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
  shared.in_process.Execute(kOpen, b.position, b.data, &length, b.key, 255, 0, client);
  for (auto _ : state) {
    length = kRecordRoom;
    int16_t s =
        shared.in_process.Execute(kGetNext, b.position, b.data, &length, b.key, 255, 0, client);
    if (s != 0) {
      length = kRecordRoom;
      shared.in_process.Execute(kGetFirst, b.position, b.data, &length, b.key, 255, 0, client);
    }
  }
  shared.in_process.CloseClient(client);
  state.SetItemsProcessed(state.iterations());
}

// One request over the socket, repeated while the server asks for it; the status. An Open
// sends the file's descriptor, as vorlent's transport does.
int16_t RoundTrip(int fd, int16_t operation, Buffers& b, std::vector<uint8_t>& out,
                  std::vector<uint8_t>& in, int file = -1) {
  uint8_t bytes[kParameterBlockBytes] = {};
  ParameterBlock block(bytes);
  block.SetDataLength(kRecordRoom);
  block.SetWord(block_field::kOperation, static_cast<uint16_t>(operation));
  block.SetByte(block_field::kKeyLength, 255);
  block.SetWord(block_field::kInterface, kInterfaceIdentifier);
  size_t size = wire::EncodeRequest(0, bytes, b.position, b.data, b.key, out.data());
  for (;;) {
    long n = SendMessage(fd, out.data(), size, file)
                 ? ReceiveMessage(fd, in.data(), in.size(), 5000)
                 : -1;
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
  int fd = ConnectToServer(shared.run.socket());
  std::vector<uint8_t> out(wire::kMaxRequestBytes), in(wire::kMaxAnswerBytes);
  Buffers b;
  std::memcpy(b.key, path.c_str(), path.size() + 1);
  int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int16_t opened = fd >= 0 && file >= 0 ? RoundTrip(fd, kOpen, b, out, in, file) : -1;
  if (file >= 0) ::close(file);
  if (opened != 0) {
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
