// The multi-user record manager server: accepting, credential checks, one thread per
// connection, process ids, admission (repeats) and the closing of a departed client's files.
#include "platform/btrieve/server.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "platform/btrieve/server_protocol.h"
#include "platform/btrieve/server_socket.h"

namespace vorlent {
namespace {

// A client that does not take its answer within this time is dropped.
constexpr int kSendTimeoutSeconds = 10;
// The status of an Open whose descriptor the server could not take (none free here).
constexpr int16_t kStatusFileTableFull = 86;

// The identity of the file open at `fd`.
bool FileIdentity(int fd, std::pair<dev_t, ino_t>* id) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  *id = {st.st_dev, st.st_ino};
  return true;
}

// Closes the descriptor that came with a request once the request is answered.
class ReceivedDescriptor {
 public:
  explicit ReceivedDescriptor(int fd) : fd_(fd) {}
  ~ReceivedDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReceivedDescriptor(const ReceivedDescriptor&) = delete;
  ReceivedDescriptor& operator=(const ReceivedDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A connection's two message buffers on a mapping of their own, which goes back to the system
// when the connection ends. From the heap they would stay with the allocator: each connection
// thread takes them from an arena of its own, and every arena keeps a freed top of this size,
// so a crowd of connections that came and went left megabytes behind for good.
class ConnectionBuffers {
 public:
  ConnectionBuffers() {
    void* p = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
  }
  ~ConnectionBuffers() {
    if (base_ != nullptr) ::munmap(base_, kBytes);
  }
  ConnectionBuffers(const ConnectionBuffers&) = delete;
  ConnectionBuffers& operator=(const ConnectionBuffers&) = delete;

  explicit operator bool() const { return base_ != nullptr; }
  uint8_t* message() { return base_; }
  uint8_t* answer() { return base_ + wire::kMaxRequestBytes; }

 private:
  static constexpr size_t kBytes = wire::kMaxRequestBytes + wire::kMaxAnswerBytes;
  uint8_t* base_;
};

}  // namespace

RecordManagerServer::RecordManagerServer(RequestExecutor& executor, ServerOptions options)
    : executor_(executor), options_(std::move(options)) {
  slots_ = options_.execution_slots;
  if (slots_ <= 0) {
    unsigned cpus = std::thread::hardware_concurrency();
    slots_ = cpus * 4 < 8 ? 8 : static_cast<int>(cpus * 4);
  }
  per_user_ = options_.max_connections_per_user;
  if (per_user_ <= 0)
    per_user_ = std::max(1, options_.max_connections - options_.max_connections / 4);
  // Ids start at a different place in every run, so that a client that outlived an earlier
  // server is unlikely to meet its old id in another client's hands.
  next_process_id_ = static_cast<uint16_t>((::getpid() * 2654435761u) >> 16);
}

RecordManagerServer::~RecordManagerServer() {
  Stop();
}

void RecordManagerServer::Log(const std::string& line) {
  std::lock_guard<std::mutex> lock(log_mutex_);
  if (options_.log) {
    options_.log(line);
  } else {
    std::fprintf(stderr, "vlt-recmgr: %s\n", line.c_str());
  }
}

bool RecordManagerServer::Start(std::string* error) {
  const std::string& path = options_.socket_path;
  sockaddr_un addr{};
  if (path.empty() || path.size() >= sizeof addr.sun_path) {
    *error = "the socket path is empty or too long";
    return false;
  }
  if (!PreparePrivateDirectory(SocketDirectory(path), options_.group_allowed, options_.group,
                               error)) {
    return false;
  }
  // The lock file tells a second server that this socket is taken, so it never unlinks a live
  // server's socket as stale.
  std::string lock_path = path + ".lock";
  lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd_ < 0) {
    *error = "cannot open " + lock_path + ": " + std::strerror(errno);
    return false;
  }
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    *error = "another vlt-recmgr already serves " + path;
    ::close(lock_fd_);
    lock_fd_ = -1;
    return false;
  }
  ::unlink(path.c_str());
  listen_fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  mode_t socket_mode = options_.group_allowed ? 0660 : 0600;
  mode_t old_mask = ::umask(0777 & ~socket_mode);
  bool bound =
      listen_fd_ >= 0 && ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::umask(old_mask);
  if (!bound || ::listen(listen_fd_, 64) != 0 ||
      (options_.group_allowed && ::chown(path.c_str(), static_cast<uid_t>(-1), options_.group))) {
    *error = "cannot listen on " + path + ": " + std::strerror(errno);
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = -1;
    ::close(lock_fd_);
    lock_fd_ = -1;
    return false;
  }
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  stopping_ = false;
  accept_thread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void RecordManagerServer::Stop() {
  if (listen_fd_ < 0) return;
  stopping_ = true;
  Wake();
  if (accept_thread_.joinable()) accept_thread_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Connection& c : connections_) ::shutdown(c.fd, SHUT_RDWR);
  }
  // The connection threads end on their own now; each closes its files on the way out.
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (connections_.empty()) break;
    Connection& c = connections_.front();
    std::thread t = std::move(c.thread);
    lock.unlock();
    if (t.joinable()) t.join();
    lock.lock();
    ::close(connections_.front().fd);
    connections_.pop_front();
  }
  ::unlink(options_.socket_path.c_str());
  ::close(listen_fd_);
  listen_fd_ = -1;
  ::close(wake_fd_);
  wake_fd_ = -1;
  ::close(lock_fd_);
  lock_fd_ = -1;
}

ServerStats RecordManagerServer::stats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  ServerStats s = stats_;
  s.live = static_cast<int>(connections_.size());
  return s;
}

void RecordManagerServer::Wake() {
  uint64_t one = 1;
  if (wake_fd_ >= 0 && ::write(wake_fd_, &one, sizeof one) < 0) {
    // The counter is full, so a wake-up is pending anyway.
  }
}

void RecordManagerServer::AcceptLoop() {
  bool starved = false;  // the last accept found no descriptor free
  while (!stopping_) {
    // Out of descriptors, the listening socket stays readable: wait for a connection to end
    // (or a moment) instead of spinning on it.
    pollfd p[2] = {{listen_fd_, static_cast<short>(starved ? 0 : POLLIN), 0},
                   {wake_fd_, POLLIN, 0}};
    int rc = ::poll(p, 2, starved ? 100 : -1);
    starved = false;
    if (rc < 0 && errno != EINTR) break;
    if (p[1].revents & POLLIN) {
      uint64_t count;
      if (::read(wake_fd_, &count, sizeof count) < 0) {
        // Nothing to drain.
      }
    }
    ReapFinished();
    if (!stopping_ && (p[0].revents & POLLIN)) starved = !Accept();
  }
}

void RecordManagerServer::ReapFinished() {
  std::list<Connection> done;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      auto next = std::next(it);
      if (it->finished) done.splice(done.end(), connections_, it);
      it = next;
    }
  }
  for (Connection& c : done) {
    if (c.thread.joinable()) c.thread.join();
    ::close(c.fd);
  }
}

bool RecordManagerServer::Accept() {
  int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return errno != EMFILE && errno != ENFILE && errno != ENOBUFS && errno != ENOMEM;
  PeerCredentials peer;
  bool known = ReadPeerCredentials(fd, &peer);
  bool allowed = known && (peer.uid == ::geteuid() ||
                           (options_.group_allowed && PeerInGroup(fd, peer, options_.group)));
  std::unique_lock<std::mutex> lock(mutex_);
  // A connection whose thread has ended holds nothing any more, though it is not reaped yet.
  int live = 0, of_user = 0;
  for (const Connection& c : connections_) {
    if (c.finished) continue;
    ++live;
    of_user += c.uid == peer.uid;
  }
  bool full = live >= options_.max_connections;
  bool user_full = of_user >= per_user_;
  if (!allowed || full || user_full) {
    ++stats_.refused;
    lock.unlock();
    // The peer learns nothing; the log says who was turned away (before the peer can notice).
    std::string who = "uid " + std::to_string(peer.uid) + " pid " + std::to_string(peer.pid);
    Log(!allowed ? "refused a connection from " + who
        : full   ? "refused a connection: too many clients"
                 : "refused a connection from " + who + ": too many clients of that user");
    ::close(fd);
    return true;
  }
  ++stats_.connections;
  timeval send_timeout{kSendTimeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
  connections_.emplace_back();
  Connection* c = &connections_.back();
  c->fd = fd;
  c->uid = peer.uid;
  try {
    c->thread = std::thread([this, c] { Serve(c); });
  } catch (const std::system_error&) {
    // No thread to be had: this client is turned away, the others go on.
    connections_.pop_back();
    --stats_.connections;
    ++stats_.refused;
    lock.unlock();
    Log("refused a connection: no thread for it");
    ::close(fd);
  }
  return true;
}

uint16_t RecordManagerServer::AllocateProcessId() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (;;) {
    uint16_t id = next_process_id_++;
    if (id != 0 && process_ids_.insert(id).second) return id;
  }
}

void RecordManagerServer::ReleaseProcessId(uint16_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  process_ids_.erase(id);
}

void RecordManagerServer::Serve(Connection* c) {
  // One request and one answer at a time: a message is read whole, answered, then the next.
  ConnectionBuffers buffers;
  if (!buffers) Log("closed a connection: no memory for its buffers");
  const int timeout = options_.idle_timeout_ms > 0 ? options_.idle_timeout_ms : -1;
  bool idle = false;
  while (buffers) {
    int file = kNoDescriptor;
    long n = ReceiveMessage(c->fd, buffers.message(), wire::kMaxRequestBytes, timeout, &file);
    ReceivedDescriptor received(file);
    if (n < 0 && errno == ETIMEDOUT && !idle) {
      idle = true;
      // Idle: no more requests are taken (the peer's sends fail from now on), and the receive
      // that follows still answers one that came in the meantime, then sees the end.
      ::shutdown(c->fd, SHUT_RD);
      std::lock_guard<std::mutex> lock(mutex_);
      ++stats_.idle_closed;
      continue;
    }
    if (n <= 0) break;
    size_t size = AnswerMessage(&c->process_id, buffers.message(), static_cast<size_t>(n), file,
                                buffers.answer());
    if (!SendMessage(c->fd, buffers.answer(), size)) break;
  }
  EndProcess(c->process_id);
  c->finished = true;
  Wake();
}

void RecordManagerServer::EndProcess(uint16_t process_id) {
  if (process_id == 0) return;
  executor_.CloseClient(process_id);
  ReleaseProcessId(process_id);
}

size_t RecordManagerServer::AnswerMessage(uint16_t* process_id, uint8_t* message, size_t size,
                                          int file, uint8_t* answer) {
  wire::Request r;
  wire::RejectReason why = wire::DecodeRequest(message, size, &r);
  if (why == wire::RejectReason::kNone && r.process_id != 0 && r.process_id != *process_id) {
    why = wire::RejectReason::kForeignProcess;
  }
  const bool open = why == wire::RejectReason::kNone && r.kind == wire::RequestKind::kRequest &&
                    wire::IsOpen(r.operation);
  if (why == wire::RejectReason::kNone &&
      (open ? file == kNoDescriptor || file == kSeveralDescriptors : file != kNoDescriptor)) {
    why = wire::RejectReason::kDescriptor;
  }
  if (why != wire::RejectReason::kNone) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++stats_.rejected;
    return wire::EncodeShortAnswer(wire::AnswerKind::kRejected, *process_id,
                                   static_cast<uint16_t>(why), answer);
  }
  if (r.kind == wire::RequestKind::kHello) {
    return wire::EncodeShortAnswer(wire::AnswerKind::kHello, *process_id, 0, answer);
  }
  if (*process_id == 0) *process_id = AllocateProcessId();

  auto repeat = [&] {
    std::lock_guard<std::mutex> lock(mutex_);
    ++stats_.repeats;
    return wire::EncodeShortAnswer(wire::AnswerKind::kRepeat, *process_id, 0, answer);
  };
  if (active_.fetch_add(1) >= slots_) {
    --active_;
    return repeat();
  }
  // A second Open of a file whose first Open (and index build) is still running waits on the
  // caller's side, not on a thread here; the repeated Open then finds the index built.
  std::pair<dev_t, ino_t> identity{};
  bool opening = false;
  if (open && file >= 0 && FileIdentity(file, &identity)) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!opening_.insert(identity).second) {
      lock.unlock();
      --active_;
      return repeat();
    }
    opening = true;
  }

  uint16_t data_length = r.data_length;
  int16_t status =
      open && file == kDescriptorsLost
          ? kStatusFileTableFull
          : executor_.Execute(*process_id, r.operation, r.position_block, r.data, &data_length,
                              r.key, r.key_length, r.key_number, open ? file : -1);
  if (data_length > r.data_length) data_length = r.data_length;  // never beyond the buffer
  if (opening) {
    std::lock_guard<std::mutex> lock(mutex_);
    opening_.erase(identity);
  }
  --active_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++stats_.done;
  }
  return wire::EncodeDone(*process_id, status, r.position_block, r.data, data_length, r.key,
                          r.key_length, answer);
}

}  // namespace vorlent
