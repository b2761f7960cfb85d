// The multiplex chain's sockets: the private directory, a request and its answer over a real
// Unix-domain socket, and a peer of another user turned away.
#include "platform/host/chain.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace vorlent {
namespace {

namespace fs = std::filesystem;

class ChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vorlent-chain-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string root_;
};

TEST_F(ChainTest, TheSocketDirectoryMustBeOursAlone) {
  std::string fresh = root_ + "/fresh";
  EXPECT_TRUE(MakePrivateDirectory(fresh));
  struct stat st;
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(MakePrivateDirectory(fresh));  // already there and fine

  std::string open_to_others = root_ + "/open";
  ASSERT_EQ(::mkdir(open_to_others.c_str(), 0755), 0);
  ::chmod(open_to_others.c_str(), 0755);
  EXPECT_FALSE(MakePrivateDirectory(open_to_others));

  std::string link = root_ + "/link";
  fs::create_directory_symlink(fresh, link);
  EXPECT_FALSE(MakePrivateDirectory(link));

  std::string file = root_ + "/file";
  ::close(::creat(file.c_str(), 0600));
  EXPECT_FALSE(MakePrivateDirectory(file));
}

TEST_F(ChainTest, ARequestIsAnsweredOverTheSocket) {
  std::string path = root_ + "/host";
  int listener = ListenAt(path);
  ASSERT_GE(listener, 0);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);  // the socket itself is closed to others too

  std::thread server([listener] {
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    int fd = AcceptSameUser(listener);
    ASSERT_GE(fd, 0);
    pollfd q{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&q, 1, 5000), 1);
    ChainRequest request;
    ASSERT_EQ(ReceiveRequest(fd, &request), 1);
    ChainAnswer answer;
    answer.ax = std::memcmp(request.identifier, "VLT     ", 8) == 0 ? 0xFFFF : 0;
    answer.id = 0xFF02;
    SendAnswer(fd, answer);
    ::close(fd);
  });
  ChainRequest request;
  std::memcpy(request.identifier, "VLT     ", 8);
  ChainAnswer answer;
  ASSERT_TRUE(AskHost(path, request, &answer));
  EXPECT_EQ(answer.ax, 0xFFFF);
  EXPECT_EQ(answer.id, 0xFF02);
  server.join();
  ::close(listener);

  EXPECT_FALSE(AskHost(root_ + "/nobody-listens", request, &answer));
}

// A copy that is stopped (SIGSTOP) still has its socket and its backlog, but nobody accepts or
// answers. Asking it must count it as absent soon, whether its backlog still takes the
// connection or is full.
TEST_F(ChainTest, AStoppedCopyCountsAsAbsentInsteadOfHoldingTheAskerUp) {
  std::string path = root_ + "/stopped";
  int listener = ListenAt(path);
  ASSERT_GE(listener, 0);
  ChainRequest request;
  std::memcpy(request.identifier, "VLT     ", 8);
  ChainAnswer answer;
  auto ask = [&] {
    return std::async(std::launch::async, [&] { return AskHost(path, request, &answer); });
  };
  // Room in the backlog: the request goes in and is never answered.
  std::future<bool> first = ask();
  ASSERT_EQ(first.wait_for(std::chrono::seconds(3)), std::future_status::ready);
  EXPECT_FALSE(first.get());

  // The backlog full: connecting no longer blocks until the copy goes on.
  std::vector<int> queued;
  for (int i = 0; i < 64; ++i) {
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      break;
    }
    queued.push_back(fd);
  }
  std::future<bool> second = ask();
  bool decided = second.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
  if (!decided) ::shutdown(listener, SHUT_RDWR);  // lets a blocked connect go, to end the test
  ::close(listener);
  EXPECT_TRUE(decided) << "a full backlog held the connect";
  EXPECT_FALSE(second.get());
  for (int fd : queued) ::close(fd);
}

TEST_F(ChainTest, APeerOfAnotherUserIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  // The directory and socket are opened up here so that only the credential check stands
  // between the other user and an answer.
  ::chmod(root_.c_str(), 0777);
  std::string path = root_ + "/host";
  int listener = ListenAt(path);
  ASSERT_GE(listener, 0);
  ::chmod(path.c_str(), 0777);

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
    ChainRequest request;
    std::memcpy(request.identifier, "VLT     ", 8);
    ::send(fd, &request, sizeof request, MSG_NOSIGNAL);
    ChainAnswer answer;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) ::_exit(4);
    ssize_t n = ::recv(fd, &answer, sizeof answer, 0);
    // Closed without a word: refused. A close that finds our request unread resets instead.
    bool refused = n == 0 || (n < 0 && errno == ECONNRESET);
    ::_exit(refused ? 0 : 5);
  }
  pollfd p{listener, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  EXPECT_EQ(AcceptSameUser(listener), -1);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ::close(listener);
}

}  // namespace
}  // namespace vorlent
