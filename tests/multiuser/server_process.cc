// Starting and stopping the real vlt-recmgr for the tests (server_process.h).
#include "tests/multiuser/server_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/btrieve/server_protocol.h"
#include "platform/btrieve/server_socket.h"
#include "tests/multiuser/server_fixture.h"

namespace vorlent::testing {
namespace {

bool Answers(const std::string& socket_path) {
  int fd = ConnectToServer(socket_path);
  if (fd < 0) return false;
  uint8_t hello[wire::kHelloBytes], answer[64];
  wire::EncodeHello(hello);
  bool ok =
      SendMessage(fd, hello, sizeof hello) && ReceiveMessage(fd, answer, sizeof answer, 2000) > 0;
  ::close(fd);
  return ok;
}

std::vector<char*> Argv(const std::vector<std::string>& args) {
  std::vector<char*> out;
  for (const std::string& a : args) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::string SampleFolder() {
  for (const char* up : {"/../", "/../../"}) {
    std::string dir = std::string(VORLENT_SOURCE_DIR) + up + "shared/btrieve-samples/";
    if (::access((dir + "FACTS.md").c_str(), R_OK) == 0) return dir;
  }
  return "";
}

std::string BuiltProgram(const char* name) {
  return std::string(VORLENT_BINARY_DIR) + "/" + name;
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) Stop();
}

bool ServerProcess::Start(const std::vector<std::string>& extra, int open_files) {
  std::vector<std::string> args = {BuiltProgram("vlt-recmgr"), "--socket", socket_path_};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv = Argv(args);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives a test that crashed
    if (open_files > 0) {
      rlimit limit{static_cast<rlim_t>(open_files), static_cast<rlim_t>(open_files)};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  return pid_ > 0 && Eventually([&] {
           int status;
           if (::waitpid(pid_, &status, WNOHANG) == pid_) {
             pid_ = -1;
             return true;  // it ended: fail below
           }
           return Answers(socket_path_);
         }) &&
         pid_ > 0;
}

int ServerProcess::Stop() {
  if (pid_ <= 0) return -1;
  // A server that a test left stopped must go on to take the signal. SIGCONT first: sent
  // later it could meet the server exiting, where the sanitizer's leak check stops its
  // threads, and cancel such a stop before it lands, leaving the check waiting for ever.
  ::kill(pid_, SIGCONT);
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long ServerProcess::ResidentKilobytes() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
  std::string word;
  while (in >> word) {
    if (word == "VmRSS:") {
      long kb = -1;
      in >> kb;
      return kb;
    }
  }
  return -1;
}

int RunProgram(const std::vector<std::string>& args, std::string* err) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  std::vector<char*> argv = Argv(args);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], 2);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  ::close(pipe_fds[1]);
  err->clear();
  char buffer[512];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) err->append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vorlent::testing
