// The real vlt-recmgr under load: 64 clients at once issue mixed operations on real Btrieve
// files (written for the test, and the sample files when they are at hand) for a bounded time;
// afterwards each client's sequence is replayed on an in-process record manager, and every answer
// must be the same. A lost request would leave a client without its answer; one carried out twice
// would move a cursor and change the later answers.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/btrieve/record_manager.h"
#include "tests/multiuser/parts_file.h"
#include "tests/multiuser/sanitizers.h"
#include "tests/multiuser/server_fixture.h"
#include "tests/multiuser/server_process.h"

namespace vorlent {
namespace {

using testing::RawClient;

struct Sample {
  std::string path;
  int keys;
  std::vector<std::string> searches;  // values for the key searches
};

// Files written for the test, and the real sample files when they are at hand.
std::vector<Sample> MakeSamples(const testing::PrivateDirectory& dir) {
  static const char* kNames[] = {"bolt", "nut", "washer", "screw", "rivet", "pin", "Bolt"};
  std::vector<std::string> many;
  for (int i = 0; i < 700; ++i) many.push_back(kNames[(i * 7 + i / 5) % std::size(kNames)]);
  std::vector<Sample> samples = {
      {dir.File("many.dat"), 2, {"bolt", "nut", "p", "z", "", "Bolt"}},
      {dir.File("one.dat"), 2, {"a", "hammer", "z"}},
      {dir.File("none.dat"), 2, {"a"}},
  };
  std::string error;
  bool ok = testing::WritePartsFile(samples[0].path, many, &error) &&
            testing::WritePartsFile(samples[1].path, {"hammer"}, &error) &&
            testing::WritePartsFile(samples[2].path, {}, &error);
  EXPECT_TRUE(ok) << error;
  const std::string real = testing::SampleFolder();
  if (!real.empty()) {
    samples.push_back({real + "GALTELA.DAT", 3, {"!List", "DEFAULT", "bear", "M", "zzz"}});
    samples.push_back({real + "WGSMENU2.DAT", 1, {"A", "AFTP", "CNETWORK", "B", "Z"}});
    samples.push_back({real + "MBBSEMU.DAT", 4, {"Sysop", "3444", "S", ""}});
  }
  return samples;
}

// One request as it was sent and the answer it finally got.
struct Exchange {
  RawClient::Call call;
  int16_t status;
  std::vector<uint8_t> data;
  std::vector<uint8_t> key;
};

struct ClientRun {
  std::vector<Exchange> exchanges;
  int repeats = 0;
  bool failed = false;
};

// A random next request; after a Close always an Open.
RawClient::Call NextCall(std::mt19937& rng, const Sample& sample,
                         const std::vector<uint8_t>& last_position, bool closed) {
  static const int16_t kMoves[] = {6, 6, 6, 7, 7, 12, 13, 22, 23, 9, 5, 8, 10, 11, 15, 1};
  RawClient::Call c;
  c.operation = closed ? 0 : kMoves[rng() % std::size(kMoves)];
  // Now and then a key number that the file does not have.
  c.key_number = static_cast<uint8_t>(rng() % 10 == 0 ? sample.keys : rng() % sample.keys);
  uint16_t length = rng() % 8 == 0 ? static_cast<uint16_t>(rng() % 600) : 4096;
  c.data.assign(length, 0);
  switch (c.operation) {
    case 0:
      c.key = sample.path;
      c.key_number = 0;
      break;
    case 23:
      if (c.data.size() < last_position.size()) c.data.resize(last_position.size());
      std::copy(last_position.begin(), last_position.end(), c.data.begin());
      break;
    case 5:
    case 8:
    case 9:
    case 10:
    case 11:
      c.key = sample.searches[rng() % sample.searches.size()];
      break;
  }
  return c;
}

ClientRun RunClient(const std::string& socket_path, const Sample& sample, int index,
                    std::chrono::steady_clock::time_point until) {
  ClientRun run;
  std::mt19937 rng(static_cast<uint32_t>(index) * 7919u + 1);
  RawClient client(socket_path);
  std::vector<uint8_t> last_position(4, 0);
  RawClient::Call call{0, std::vector<uint8_t>(4096), sample.path};
  for (int n = 0; n < 4000; ++n) {
    if (n > 0) {
      if (std::chrono::steady_clock::now() > until) break;
      bool closed = call.operation == 1 && run.exchanges.back().status == 0;
      call = NextCall(rng, sample, last_position, closed);
    }
    for (;;) {
      if (!client.Send(call)) {
        run.failed = true;
        return run;
      }
      if (client.answer().kind != wire::AnswerKind::kRepeat) break;
      ++run.repeats;
      std::this_thread::yield();
    }
    const wire::Answer& a = client.answer();
    if (a.kind != wire::AnswerKind::kDone) {
      run.failed = true;
      return run;
    }
    Exchange e{call, static_cast<int16_t>(a.status), client.AnswerData(),
               std::vector<uint8_t>(a.key, a.key + a.key_length)};
    if (call.operation == 22 && e.status == 0) last_position.assign(e.data.begin(), e.data.end());
    run.exchanges.push_back(std::move(e));
  }
  return run;
}

// Replays `run` on `manager` as client `client`; the index of the first answer that differs,
// or -1.
int Replay(btrieve::RecordManager& manager, uint32_t client, const ClientRun& run) {
  uint8_t position[128] = {};
  for (size_t i = 0; i < run.exchanges.size(); ++i) {
    const Exchange& e = run.exchanges[i];
    std::vector<uint8_t> data = e.call.data;
    std::vector<uint8_t> key(e.call.key_length, 0);
    std::memcpy(key.data(), e.call.key.data(), std::min(e.call.key.size(), key.size()));
    uint16_t length = static_cast<uint16_t>(data.size());
    int16_t status =
        manager.Execute(e.call.operation, position, data.data(), &length, key.data(),
                        e.call.key_length, static_cast<int8_t>(e.call.key_number), client);
    data.resize(length);
    if (status != e.status || data != e.data || key != e.key) return static_cast<int>(i);
  }
  manager.CloseClient(client);
  return -1;
}

// Runs 64 clients for about `seconds`; their runs.
std::vector<ClientRun> Round(const std::string& socket_path, const std::vector<Sample>& samples,
                             double seconds) {
  constexpr int kClients = 64;
  auto until = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  std::vector<ClientRun> runs(kClients);
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back(
        [&, i] { runs[i] = RunClient(socket_path, samples[i % samples.size()], i, until); });
  }
  for (std::thread& t : threads) t.join();
  return runs;
}

TEST(ServerUnderLoad, SixtyFourClientsGetTheInProcessAnswersAndMemoryStaysFlat) {
  testing::PrivateDirectory dir;
  const std::vector<Sample> samples = MakeSamples(dir);
  std::string socket_path = dir.File("recmgr.sock");
  testing::ServerProcess server(socket_path);
  ASSERT_TRUE(server.Start({"--max-clients", "100"}));

  // A first round warms the server up (threads, index cache); a second one must not grow it.
  std::vector<ClientRun> warm = Round(socket_path, samples, 0.5);
  long before = server.ResidentKilobytes();
  std::vector<ClientRun> runs = Round(socket_path, samples, 1.0);
  long after = server.ResidentKilobytes();
  runs.insert(runs.end(), warm.begin(), warm.end());

  size_t total = 0;
  btrieve::RecordManager reference;
  for (size_t i = 0; i < runs.size(); ++i) {
    ASSERT_FALSE(runs[i].failed) << "client " << i << " lost its connection or an answer";
    ASSERT_GT(runs[i].exchanges.size(), 1u);
    total += runs[i].exchanges.size();
    EXPECT_EQ(Replay(reference, static_cast<uint32_t>(i + 1), runs[i]), -1) << "client " << i;
  }
  EXPECT_GT(total, runs.size() * 10);
  if (!VORLENT_ASAN) {
    // Freed memory is not always given back, so allow for a little; a leak per request or per
    // connection would be far more over some tens of thousands of requests.
    EXPECT_LT(after - before, 2048) << "from " << before << " kB to " << after << " kB";
  }
  // A clean exit: under the sanitizer its leak check must pass too.
  EXPECT_EQ(server.Stop(), 0);
}

TEST(ServerUnderLoad, AClientKilledInTheMiddleLeavesTheOthersServed) {
  testing::PrivateDirectory dir;
  std::string socket_path = dir.File("recmgr.sock");
  testing::ServerProcess server(socket_path);
  ASSERT_TRUE(server.Start());
  std::string path = dir.File("parts.dat"), error;
  ASSERT_TRUE(testing::WritePartsFile(path, {"bolt", "nut", "washer"}, &error)) << error;
  int progress[2];
  ASSERT_EQ(::pipe(progress), 0);
  pid_t child = ::fork();
  if (child == 0) {
    RawClient c(socket_path);
    RawClient::Call open{0, std::vector<uint8_t>(4096), path};
    if (!c.Send(open)) _exit(1);
    for (int n = 0;; ++n) {
      if (!c.Send({n % 2 ? int16_t{6} : int16_t{12}, std::vector<uint8_t>(4096), ""})) _exit(1);
      if (n == 10 && ::write(progress[1], "x", 1) != 1) _exit(1);
    }
  }
  char byte;
  ASSERT_EQ(::read(progress[0], &byte, 1), 1);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  RawClient other(socket_path);
  ASSERT_TRUE(other.Send({0, std::vector<uint8_t>(4096), path}));
  EXPECT_EQ(other.answer().status, 0);
  ASSERT_TRUE(other.Send({12, std::vector<uint8_t>(4096), ""}));
  EXPECT_EQ(other.answer().status, 0);
  ::close(progress[0]);
  ::close(progress[1]);
  EXPECT_EQ(server.Stop(), 0);
}

TEST(ServerUnderLoad, RunningOutOfDescriptorsPassesWhenClientsLeave) {
  if (VORLENT_ASAN) {
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own for its checks";
  }
  testing::PrivateDirectory dir;
  std::string socket_path = dir.File("recmgr.sock");
  testing::ServerProcess server(socket_path);
  ASSERT_TRUE(server.Start({}, 32));
  // More connections than the server has descriptors for: the last ones wait unaccepted.
  std::vector<std::unique_ptr<RawClient>> crowd;
  for (int i = 0; i < 48; ++i) {
    crowd.push_back(std::make_unique<RawClient>(socket_path));
    ASSERT_TRUE(crowd.back()->connected());
  }
  ASSERT_TRUE(crowd.front()->Send({12, std::vector<uint8_t>(16), ""}));
  // With no descriptor free, the file an Open brings cannot be taken: it answers 86 (the
  // server's file table is full) and the connection goes on.
  std::string error;
  const std::string parts = dir.File("parts.dat");
  ASSERT_TRUE(testing::WritePartsFile(parts, {"bolt"}, &error)) << error;
  EXPECT_TRUE(testing::Eventually([&] {
    return crowd.front()->Send({0, std::vector<uint8_t>(32), parts}) &&
           crowd.front()->answer().kind == wire::AnswerKind::kDone &&
           crowd.front()->answer().status == 86;
  }));
  ASSERT_TRUE(crowd.front()->Send({12, std::vector<uint8_t>(16), ""}));
  EXPECT_EQ(crowd.front()->answer().kind, wire::AnswerKind::kDone);
  crowd.clear();
  // Once they are gone, a newcomer is served again.
  EXPECT_TRUE(testing::Eventually([&] {
    RawClient late(socket_path);
    return late.connected() && late.Send({12, std::vector<uint8_t>(16), ""}) &&
           late.answer().kind == wire::AnswerKind::kDone;
  }));
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace vorlent
