// Sockets of the multiplex chain. The socket directory is the user's runtime directory
// (platform/pc/runtime_directory.h): a real directory owned by the user with no access for
// others, or no socket is made.
#include "platform/host/chain.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/pc/runtime_directory.h"

namespace vorlent {
namespace {

constexpr uint32_t kMagic = 0x544C5651;
// A live host answers a request within a loop turn, far below these: a copy that takes longer
// is stopped or stuck, and counts as absent rather than holding up a start or a request along
// the chain.
constexpr int kConnectTimeoutMs = 250;
constexpr int kReplyTimeoutMs = 500;

bool FillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool SendRecord(int fd, const void* record, size_t size) {
  ssize_t n;
  do {
    n = ::send(fd, record, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(size);
}

}  // namespace

std::string HostSocketDirectory() {
  return UserRuntimeDirectory();
}

int ListenAt(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, &address)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  ::unlink(path.c_str());
  mode_t old = ::umask(077);
  int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::umask(old);
  if (bound != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int ConnectTo(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, &address)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // Without blocking: a copy whose backlog is full (it is stopped) would hold a blocking
  // connect for as long as it stays stopped. A full backlog is tried again for a moment.
  int waited = 0;
  for (;;) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
    if (errno == EINTR) continue;
    if (errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int error = 0;
      socklen_t len = sizeof error;
      if (::poll(&p, 1, kConnectTimeoutMs) == 1 &&
          ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0)
        break;
    } else if (errno == EAGAIN && waited < kConnectTimeoutMs) {
      ::poll(nullptr, 0, 10);
      waited += 10;
      continue;
    }
    ::close(fd);
    return -1;
  }
  // Only a host of our own user is asked anything.
  ucred peer{};
  socklen_t len = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::getuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool SendRequest(int fd, const ChainRequest& request) {
  return SendRecord(fd, &request, sizeof request);
}
bool SendAnswer(int fd, const ChainAnswer& answer) {
  return SendRecord(fd, &answer, sizeof answer);
}

int ReceiveRequest(int fd, ChainRequest* request) {
  ChainRequest r;
  ssize_t n;
  // MSG_TRUNC gives a longer message's whole length, so that one is refused, not cut to fit.
  do {
    n = ::recv(fd, &r, sizeof r, MSG_DONTWAIT | MSG_TRUNC);
  } while (n < 0 && errno == EINTR);
  if (n == 0) return 0;
  if (n != static_cast<ssize_t>(sizeof r) || r.magic != kMagic)
    return n < 0 && errno == EAGAIN ? -1 : 0;
  *request = r;
  return 1;
}

bool AskHost(const std::string& path, const ChainRequest& request, ChainAnswer* answer) {
  int fd = ConnectTo(path);
  if (fd < 0) return false;
  bool ok = SendRequest(fd, request);
  if (ok) {
    pollfd p{fd, POLLIN, 0};
    ok = ::poll(&p, 1, kReplyTimeoutMs) == 1;
  }
  if (ok) {
    ChainAnswer a;
    ssize_t n;
    do {
      n = ::recv(fd, &a, sizeof a, 0);
    } while (n < 0 && errno == EINTR);
    ok = n == static_cast<ssize_t>(sizeof a) && a.magic == kMagic;
    if (ok) *answer = a;
  }
  ::close(fd);
  return ok;
}

int AcceptSameUser(int listener) {
  int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return -1;
  ucred peer{};
  socklen_t len = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::getuid()) {
    // The peer learns nothing: the connection just closes.
    syslog(LOG_AUTHPRIV | LOG_WARNING, "vorlent: refused a connection from uid %u",
           static_cast<unsigned>(peer.uid));
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace vorlent
