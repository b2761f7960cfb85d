// The vlt-recmgr program itself: its options, the daemon that returns once it listens, one
// server per socket, a stale socket replaced, and a clean stop on SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/btrieve/server_socket.h"
#include "platform/host/chain.h"
#include "tests/multiuser/server_fixture.h"
#include "tests/multiuser/server_process.h"

namespace vorlent {
namespace {

using testing::BuiltProgram;
using testing::RunProgram;

TEST(RecmgrProgram, UsageErrorsAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;  // on standard error
  } cases[] = {
      {{"--help"}, 0, ""},
      {{"--version"}, 0, ""},
      {{"--bogus"}, 2, "unrecognized option '--bogus'"},
      {{"--socket"}, 2, "requires an argument"},
      {{"--max-clients", "0"}, 2, "--max-clients"},
      {{"-fx"}, 2, "invalid option -- 'x'"},
      {{"--max-clients=0"}, 2, "--max-clients wants a number"},
      {{"-fm", "0"}, 2, "--max-clients wants a number"},
      {{"--max-per-user", "0"}, 2, "--max-per-user wants a number from 1 to 65000"},
      {{"--idle-timeout", "-1"}, 2, "--idle-timeout wants a number from 0 to 86400"},
      {{"--idle-timeout", "99999999999999999999"}, 2, "--idle-timeout wants a number"},
      {{"--cache-limit", "0"}, 2, "--cache-limit wants a number"},
      {{"-c", "1x"}, 2, "--cache-limit wants a number"},
      {{"somewhere"}, 2, "unexpected \"somewhere\""},
      {{"--allow-group", "no-such-group-here"}, 1, "unknown group"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {BuiltProgram("vlt-recmgr")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string err;
    EXPECT_EQ(RunProgram(argv, &err), c.status) << c.args[0];
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
}

TEST(RecmgrProgram, DaemonListensWhenItReturnsAndStopsCleanly) {
  testing::PrivateDirectory dir;
  const std::string socket_path = dir.File("run/recmgr.sock");
  std::string err;
  ASSERT_EQ(RunProgram({BuiltProgram("vlt-recmgr"), "--daemon", "--socket", socket_path}, &err), 0)
      << err;
  struct stat st;
  ASSERT_EQ(::stat(dir.File("run").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // It answers at once, and tells who it is through its credentials.
  int fd = ConnectToServer(socket_path);
  ASSERT_GE(fd, 0);
  PeerCredentials peer;
  ASSERT_TRUE(ReadPeerCredentials(fd, &peer));
  ::close(fd);
  // A second server on the same socket is refused while the first lives.
  EXPECT_EQ(RunProgram({BuiltProgram("vlt-recmgr"), "--daemon", "--socket", socket_path}, &err), 1);
  EXPECT_NE(err.find("already"), std::string::npos) << err;
  ASSERT_EQ(::kill(peer.pid, SIGTERM), 0);
  // The socket is removed on the way out (the process itself is reaped by init, not by us).
  EXPECT_TRUE(testing::Eventually([&] { return ::lstat(socket_path.c_str(), &st) != 0; }));
}

TEST(RecmgrProgram, AStaleSocketIsReplacedAndALooseDirectoryRefused) {
  testing::PrivateDirectory dir;
  const std::string socket_path = dir.File("recmgr.sock");
  // What a killed server leaves: the socket file with nobody listening.
  int stale = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(stale);
  testing::ServerProcess server(socket_path);
  ASSERT_TRUE(server.Start());
  EXPECT_EQ(server.Stop(), 0);

  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  std::string err;
  EXPECT_EQ(RunProgram({BuiltProgram("vlt-recmgr"), "--socket", socket_path}, &err), 1);
  EXPECT_NE(err.find("private"), std::string::npos) << err;
}

TEST(RecmgrProgram, TheSocketLivesInTheUsersRuntimeDirectoryWhenThatIsPrivate) {
  testing::PrivateDirectory runtime;
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  std::string kept = saved != nullptr ? saved : "";
  const std::string fallback = "/tmp/vorlent-" + std::to_string(::geteuid()) + "/recmgr.sock";
  struct Case {
    std::string runtime;
    std::string socket;
  } cases[] = {
      {runtime.path(), runtime.path() + "/vorlent/recmgr.sock"},
      {"/tmp", fallback},          // everybody's
      {"relative/dir", fallback},  // not a place
      {runtime.File("gone"), fallback},
  };
  for (const Case& c : cases) {
    ::setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
    EXPECT_EQ(DefaultServerSocketPath(), c.socket) << c.runtime;
    // The resident host makes its sockets in the same directory, found by the same rule.
    EXPECT_EQ(SocketDirectory(c.socket), HostSocketDirectory()) << c.runtime;
  }
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(DefaultServerSocketPath(), fallback);
  // A shared server named explicitly wins; a relative name does not count.
  ::setenv("VORLENT_RECMGR_SOCKET", "/srv/vorlent/recmgr.sock", 1);
  EXPECT_EQ(DefaultServerSocketPath(), "/srv/vorlent/recmgr.sock");
  ::setenv("VORLENT_RECMGR_SOCKET", "recmgr.sock", 1);
  EXPECT_EQ(DefaultServerSocketPath(), fallback);
  ::unsetenv("VORLENT_RECMGR_SOCKET");
  if (saved != nullptr) ::setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
}

// The server's benchmark leaves nothing in its temporary folder, whether it runs only a part
// or is ended by a signal half-way.
TEST(RecmgrBenchmark, LeavesNothingBehindHoweverItEnds) {
  const std::string bench = BuiltProgram("bench_recmgr_server");
  if (::access(bench.c_str(), X_OK) != 0) GTEST_SKIP() << "bench_recmgr_server is not built";
  testing::PrivateDirectory tmp;
  const char* saved = std::getenv("TMPDIR");
  std::string kept = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  auto left = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
      names.push_back(entry.path().filename());
    }
    return names;
  };
  std::string err;
  EXPECT_EQ(RunProgram({bench, "--benchmark_filter=InProcessGetNext/real_time/threads:1$",
                        "--benchmark_min_time=0.01"},
                       &err),
            0)
      << err;
  EXPECT_EQ(left(), std::vector<std::string>{});

  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(bench.c_str(), bench.c_str(), "--benchmark_min_time=30", nullptr);
    _exit(127);
  }
  // Half-way: its server listens.
  ASSERT_TRUE(testing::Eventually([&] {
    std::vector<std::string> now = left();
    struct stat st;
    return now.size() == 1 && ::stat(tmp.File(now[0] + "/recmgr.sock").c_str(), &st) == 0;
  }));
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(left(), std::vector<std::string>{});
  if (saved != nullptr) {
    ::setenv("TMPDIR", kept.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

}  // namespace
}  // namespace vorlent
