// The server's socket place, its private directory, peer credentials and message I/O.
#include "platform/btrieve/server_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/pc/runtime_directory.h"

namespace vorlent {

std::string DefaultServerSocketPath(std::string* failure) {
  // A server that an administrator shares with a group is named by its users.
  const char* shared = std::getenv("VORLENT_RECMGR_SOCKET");
  if (shared != nullptr && shared[0] == '/') return shared;
  std::string dir = UserRuntimeDirectory(failure);
  return dir.empty() ? dir : dir + "/recmgr.sock";
}

std::string SocketDirectory(const std::string& socket_path) {
  size_t slash = socket_path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return socket_path.substr(0, slash);
}

bool PreparePrivateDirectory(const std::string& dir, bool group_allowed, gid_t group,
                             std::string* error) {
  mode_t wanted = group_allowed ? 0710 : 0700;
  bool created = ::mkdir(dir.c_str(), wanted) == 0;
  if (!created && errno != EEXIST) {
    *error = "cannot create " + dir + ": " + std::strerror(errno);
    return false;
  }
  if (created && group_allowed) {
    // mkdir applies the umask; set the group and mode the administrator asked for.
    if (::chown(dir.c_str(), static_cast<uid_t>(-1), group) != 0 ||
        ::chmod(dir.c_str(), wanted) != 0) {
      *error = "cannot give " + dir + " to the allowed group: " + std::strerror(errno);
      return false;
    }
  }
  return IsPrivateDirectory(dir, group_allowed, group, error);
}

bool IsPrivateDirectory(const std::string& dir, bool group_allowed, gid_t group,
                        std::string* error) {
  mode_t wanted = group_allowed ? 0710 : 0700;
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) {
    *error = "cannot examine " + dir + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    *error = dir + " is not a directory of this user";
    return false;
  }
  // Others must not enter; the group may only pass through, and only the allowed group.
  mode_t loose = (st.st_mode & 07777) & ~wanted;
  if (loose != 0 || (group_allowed && (st.st_mode & 070) != 0 && st.st_gid != group)) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    *error = dir + " has mode " + mode + "; it must be private to its user";
    return false;
  }
  return true;
}

bool ReadPeerCredentials(int fd, PeerCredentials* out) {
  struct ucred cred;
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
    return false;
  }
  out->pid = cred.pid;
  out->uid = cred.uid;
  out->gid = cred.gid;
  return true;
}

bool PeerInGroup(int fd, const PeerCredentials& peer, gid_t group) {
  if (peer.gid == group) return true;
  std::vector<gid_t> groups(64);
  for (int attempt = 0; attempt < 4; ++attempt) {
    socklen_t len = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &len) == 0) {
      for (size_t i = 0; i < len / sizeof(gid_t); ++i) {
        if (groups[i] == group) return true;
      }
      return false;
    }
    if (errno != ERANGE) return false;
    groups.resize(len / sizeof(gid_t) + 1);
  }
  return false;
}

int ConnectToServer(const std::string& socket_path) {
  sockaddr_un addr{};
  if (socket_path.empty() || socket_path.size() >= sizeof addr.sun_path) return -1;
  // The directory's name (as SocketDirectory gives it) is cut on the stack: a client
  // reconnects while a pop-up is open, which allocates nothing.
  char directory[sizeof addr.sun_path] = ".";
  const size_t slash = socket_path.rfind('/');
  if (slash != std::string::npos) {
    const size_t length = slash == 0 ? 1 : slash;
    std::memcpy(directory, socket_path.data(), length);
    directory[length] = 0;
  }
  struct stat dir;
  if (::lstat(directory, &dir) != 0 || !S_ISDIR(dir.st_mode) || (dir.st_mode & 022) != 0) {
    return -1;
  }
  // Non-blocking, so that a server that is stopped with a full backlog answers "no" at once
  // instead of holding the caller.
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  PeerCredentials peer;
  if (rc != 0 || ::fcntl(fd, F_SETFL, 0) != 0 || !ReadPeerCredentials(fd, &peer) ||
      peer.uid != dir.st_uid) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool SendMessage(int fd, const void* data, size_t size, int descriptor) {
  iovec part{const_cast<void*>(data), size};
  msghdr m{};
  m.msg_iov = &part;
  m.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (descriptor >= 0) {
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &descriptor, sizeof(int));
  }
  for (;;) {
    ssize_t n = ::sendmsg(fd, &m, MSG_NOSIGNAL);
    if (n == static_cast<ssize_t>(size)) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

namespace {

// Takes the descriptors out of a received message's control data: keeps one when it came
// alone and `descriptor` wants it, closes every other.
void TakeDescriptors(msghdr& m, int* descriptor) {
  int kept = kNoDescriptor;
  int count = 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < n; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      if (++count == 1) {
        kept = fd;
      } else {
        ::close(fd);
      }
    }
  }
  bool lost = (m.msg_flags & MSG_CTRUNC) != 0;
  if (kept >= 0 && (lost || count > 1 || descriptor == nullptr)) {
    ::close(kept);
    kept = kNoDescriptor;
  }
  if (descriptor != nullptr) {
    *descriptor = lost ? kDescriptorsLost : count > 1 ? kSeveralDescriptors : kept;
  }
}

}  // namespace

long ReceiveMessage(int fd, void* buffer, size_t capacity, int timeout_ms, int* descriptor) {
  if (descriptor != nullptr) *descriptor = kNoDescriptor;
  if (timeout_ms >= 0) {
    pollfd p{fd, POLLIN, 0};
    int rc;
    do {
      rc = ::poll(&p, 1, timeout_ms);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0) errno = ETIMEDOUT;
    if (rc <= 0) return -1;
  }
  // Room for a few descriptors, so that a peer that sends more than one is noticed (and all
  // of them closed) rather than leaving the kernel to drop them silently.
  alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
  for (;;) {
    iovec part{buffer, capacity};
    msghdr m{};
    m.msg_iov = &part;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    ssize_t n = ::recvmsg(fd, &m, MSG_TRUNC | MSG_CMSG_CLOEXEC);
    if (n >= 0) {
      TakeDescriptors(m, descriptor);
      return static_cast<long>(n);
    }
    if (errno == EINTR) continue;
    return -1;
  }
}

}  // namespace vorlent
