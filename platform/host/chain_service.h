// This host's place in the multiplex chain: the socket it listens on, the connections of the
// programs and hosts started in its shell, the link that holds the chain of the host it was
// started under, and the rules by which it answers. A request this copy cannot answer goes on
// to the host above, innermost first; a copy started inside that is resident holds its
// connection open, so that a release here waits for it.
//
// The rules (Answer) reach the copy's state only through the pop-up scheduler, so they can be
// tested without sockets; the sockets and their descriptors' handlers are the rest.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/host/chain.h"
#include "platform/host/event_loop.h"
#include "platform/host/popup_scheduler.h"

namespace vorlent {

class ChainService {
 public:
  // `parent_socket`: the socket of the host this one was started under (empty: none).
  ChainService(PopupScheduler& copy, std::string parent_socket);
  ~ChainService();
  ChainService(const ChainService&) = delete;
  ChainService& operator=(const ChainService&) = delete;

  // This copy's id (its low byte counts) and hot key, once it goes resident.
  void SetIdentity(uint16_t id, uint8_t hot_scan);

  // Start-up's side: the request along the chain from here. False when no host answered.
  bool Ask(const ChainRequest& request, ChainAnswer* answer);

  // A request that reached this copy; `child_resident` is the flag of the connection it came
  // on. What is not this copy's goes on to the host above.
  ChainAnswer Answer(const ChainRequest& request, bool* child_resident);

  // Listens at `path` and tells the host above that a copy is resident inside it. False when
  // the socket cannot be made.
  bool Listen(const std::string& path);
  // Hands the loop the listener and the link above.
  void Attach(EventLoop& loop);
  // This copy was removed: the host above may release itself now.
  void TellRemoved();
  // Closes every socket and removes the one we listened on.
  void Close();

  const std::string& socket_path() const { return socket_path_; }
  bool child_resident() const;
  // The socket's path as a plain string, for removal from a signal handler.

 private:
  struct Connection {
    int fd = -1;
    bool child_resident = false;
  };
  static constexpr int kMaxConnections = 32;

  bool Forward(const ChainRequest& request, ChainAnswer* answer);
  bool OwnsId(uint16_t id) const { return (id & 0xFF) == (id_ & 0xFF); }
  void OnListener();
  void OnConnection(int index);
  void OnParentClosed();

  PopupScheduler& copy_;
  std::string parent_socket_;
  uint16_t id_ = 1;
  uint8_t hot_scan_ = 0;
  EventLoop* loop_ = nullptr;
  std::string socket_path_;
  int listener_ = -1;
  int parent_link_ = -1;
  std::array<Connection, kMaxConnections> connections_{};
};

}  // namespace vorlent
