// RecordManagerServer: the multi-user record manager behind vlt-recmgr. It holds one record
// manager (and so one index cache) for every client, listens on a Unix-domain socket and serves
// each connection on its own thread, so that a slow client or a long request holds up nobody
// else.
//
// Contract with its clients (messages in server_protocol.h):
// - Only peers running as the server's user, or in the group allowed by the administrator,
//   are served; others are refused at once and logged.
// - A connection is one process. Its first request without a process id gets one (unique
//   among the live connections, never 0); later requests must carry that id or 0. The record
//   manager sees the id as the client, so a position block opened by one process is refused
//   (status 3) for any other. When a connection ends, every file it opened is closed.
// - A request is carried out exactly once, or answered "repeat" without having been carried
//   out: when all execution slots are taken, or when it opens a file that another client is
//   opening at that moment (its index is being built: the repeated Open then finds it built).
// - A malformed request is answered "rejected" and has no effect; the connection stays.
// - A connection that sends nothing for the idle time-out is closed, as if the server had
//   restarted: a request already on its way is still answered; the client's next request then
//   finds the connection closed and makes a new one.
// - One user holds at most max_connections_per_user of the connections.
// - The server opens no file itself: an Open reads the file through the descriptor that the
//   client sent with it, so a client reads only what it could read on its own.
//
// Thread-safety: Start, Stop and stats may be called from any one thread; the executor must be
// safe to call from several threads at once.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace vorlent {

// The record manager as the server drives it.
class RequestExecutor {
 public:
  virtual ~RequestExecutor() = default;
  // Carries out one request for process `client` on raw buffers: the data buffer holds
  // *data_length bytes on entry and the returned length on exit; the key buffer holds
  // `key_length` bytes. An Open comes with `file`, the descriptor of the file that the client
  // opened (-1 for every other request); the executor reads the file only through it. Returns
  // the status.
  virtual int16_t Execute(uint32_t client, int16_t operation, uint8_t* position_block,
                          uint8_t* data, uint16_t* data_length, uint8_t* key, uint8_t key_length,
                          uint8_t key_number, int file) = 0;
  // Closes every file that `client` has open.
  virtual void CloseClient(uint32_t client) = 0;
};

// A connection that sends nothing for this long is closed. Vorlent keeps its connection for as
// long as it stays resident and reconnects at its next request, which costs it nothing when no
// file is open; a pop-up left open longer than this has the client open its files again on the
// new connection, from the record it stood on (a client that does not, finds status 3, never
// another file's records). Half an hour spares every pop-up in use and still gives back what
// forgotten or hung clients hold.
inline constexpr int kDefaultIdleTimeoutSeconds = 30 * 60;

struct ServerOptions {
  std::string socket_path;
  // Connections beyond this are refused.
  int max_connections = 256;
  // Connections of one user beyond this are refused too, so that one user (one of an allowed
  // group) cannot take every connection and lock the others out; 0: three quarters of
  // max_connections.
  int max_connections_per_user = 0;
  // A connection silent for this long is closed; 0: never.
  int idle_timeout_ms = kDefaultIdleTimeoutSeconds * 1000;
  // Requests carried out at the same time; 0: four per processor, at least 8.
  int execution_slots = 0;
  // A group whose members are served as well (the administrator's setting).
  bool group_allowed = false;
  gid_t group = 0;
  // Where log lines go; empty: standard error.
  std::function<void(const std::string&)> log;
};

struct ServerStats {
  uint64_t connections = 0;  // accepted and served
  uint64_t refused = 0;      // refused for their credentials or a connection limit
  uint64_t idle_closed = 0;  // closed after the idle time-out
  uint64_t done = 0;         // requests carried out
  uint64_t repeats = 0;      // requests answered "repeat"
  uint64_t rejected = 0;     // malformed requests
  int live = 0;              // connections open now
};

class RecordManagerServer {
 public:
  RecordManagerServer(RequestExecutor& executor, ServerOptions options);
  RecordManagerServer(const RecordManagerServer&) = delete;
  RecordManagerServer& operator=(const RecordManagerServer&) = delete;
  ~RecordManagerServer();

  // Prepares the socket's private directory, makes sure no other server holds the socket (a
  // lock file beside it), replaces a stale socket and starts listening. False with a message.
  bool Start(std::string* error);
  // Stops listening, ends every connection (their files are closed) and removes the socket.
  void Stop();

  ServerStats stats() const;

  // What a connection's thread does with one message: `file` is the descriptor that came with
  // it (or what ReceiveMessage said of it), *process_id the connection's id (0 until its first
  // request gives it one). Writes the answer into `answer` (wire::kMaxAnswerBytes of room) and
  // returns its size. Public so that the wire format can be fuzzed without a socket.
  size_t AnswerMessage(uint16_t* process_id, uint8_t* message, size_t size, int file,
                       uint8_t* answer);
  // A connection's process is gone: its files are closed and its id is free again.
  void EndProcess(uint16_t process_id);

 private:
  struct Connection {
    int fd = -1;
    uid_t uid = 0;  // the peer's
    uint16_t process_id = 0;
    std::thread thread;
    std::atomic<bool> finished{false};
  };

  void AcceptLoop();
  // Takes one connection; false when no descriptor or memory was free for it.
  bool Accept();
  void Serve(Connection* c);
  uint16_t AllocateProcessId();
  void ReleaseProcessId(uint16_t id);
  void ReapFinished();
  void Log(const std::string& line);
  void Wake();

  RequestExecutor& executor_;
  ServerOptions options_;
  int slots_ = 8;
  int per_user_ = 1;
  int listen_fd_ = -1;
  int lock_fd_ = -1;
  int wake_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;

  mutable std::mutex mutex_;  // guards everything below
  std::list<Connection> connections_;
  std::set<uint16_t> process_ids_;
  uint16_t next_process_id_ = 1;
  std::set<std::pair<dev_t, ino_t>> opening_;
  ServerStats stats_;
  std::atomic<int> active_{0};
  std::mutex log_mutex_;
};

}  // namespace vorlent
