// The chain's rules and the handlers of its sockets.
#include "platform/host/chain_service.h"

#include <unistd.h>

#include <cstring>
#include <utility>

#include "popup/tsr_host.h"

namespace vorlent {

// An empty `parent_socket` marks the top of the chain: Forward then fails at once and Listen opens
// no parent link.
ChainService::ChainService(PopupScheduler& copy, std::string parent_socket)
    : copy_(copy), parent_socket_(std::move(parent_socket)) {}

ChainService::~ChainService() {
  Close();
}

void ChainService::SetIdentity(uint16_t id, uint8_t hot_scan) {
  id_ = id;
  hot_scan_ = hot_scan;
}

bool ChainService::Ask(const ChainRequest& request, ChainAnswer* answer) {
  return Forward(request, answer);
}

// Uses a fresh connection for each request, never `parent_link_`, and blocks the caller until
// AskHost gets an answer or gives up. On failure `*answer` keeps what it held.
bool ChainService::Forward(const ChainRequest& request, ChainAnswer* answer) {
  return !parent_socket_.empty() && AskHost(parent_socket_, request, answer);
}

ChainAnswer ChainService::Answer(const ChainRequest& request, bool* child_resident) {
  ChainAnswer a;
  // A removed copy claims nothing for itself but still passes requests up the chain.
  bool active = !copy_.removed();
  bool forwarded = false;
  switch (static_cast<ChainFunction>(request.function)) {
    case ChainFunction::kCheckResident:
      if (active && std::memcmp(request.identifier, kResidentIdentifier, 8) == 0) {
        a.ax = kHostYes;
        // The low byte is the id and the high byte is FFh while releasing: id 5 answers 0005h, or
        // FF05h during a release.
        a.id = static_cast<uint16_t>((id_ & 0xFF) | (copy_.releasing() ? 0xFF00 : 0));
        return a;
      }
      forwarded = Forward(request, &a);
      if (!forwarded || a.ax != kHostYes) {
        a.ax = 0;
        // The next id wraps within a byte: 3 gives 4, FFh gives 0.
        a.id = static_cast<uint16_t>((id_ + 1) & 0xFF);  // a copy started here comes inside us
      }
      return a;
    case ChainFunction::kCheckHotKey:
      if (active && request.scan_code == hot_scan_) {
        a.ax = kHostYes;
        return a;
      }
      if (!Forward(request, &a)) a.ax = 0;
      return a;
    case ChainFunction::kRelease:
    case ChainFunction::kRestart: {
      bool release = request.function == static_cast<uint16_t>(ChainFunction::kRelease);
      // Here 0 means done and kHostYes means nobody did it, the reverse of the checks above. A
      // copy that owns the id but declines also sends the request up.
      if (active && OwnsId(request.id) && (release ? copy_.ReleaseAsked() : copy_.RestartAsked())) {
        a.ax = 0;
        return a;
      }
      if (!Forward(request, &a)) a.ax = kHostYes;
      return a;
    }
    case ChainFunction::kRegisterChild:
      *child_resident = true;
      return a;
    case ChainFunction::kChildRemoved:
      *child_resident = false;
      return a;
  }
  // `function` arrives as a plain number, so a value outside the enum, such as 01h, ends here.
  a.ax = kHostYes;
  return a;
}

bool ChainService::Listen(const std::string& path) {
  listener_ = ListenAt(path);
  if (listener_ < 0) return false;
  socket_path_ = path;
  if (!parent_socket_.empty()) {
    // Hold the chain above the host we were started under while we are resident.
    parent_link_ = ConnectTo(parent_socket_);
    ChainRequest r;
    r.function = static_cast<uint16_t>(ChainFunction::kRegisterChild);
    // The parent ties the registration to this connection, so the link stays open. Failing to
    // reach the parent does not fail Listen.
    if (parent_link_ >= 0) SendRequest(parent_link_, r);
  }
  return true;
}

// Call after Listen: descriptors still at -1 are not watched.
void ChainService::Attach(EventLoop& loop) {
  loop_ = &loop;
  if (listener_ >= 0) loop.Watch(listener_, [this] { OnListener(); });
  if (parent_link_ >= 0) loop.Watch(parent_link_, [this] { OnParentClosed(); });
}

// The parent sends nothing on this link, so any event on it is taken as its closing.
void ChainService::OnParentClosed() {
  // The host above went away; we no longer hold anything of it.
  loop_->Unwatch(parent_link_);
  ::close(parent_link_);
  parent_link_ = -1;
}

void ChainService::OnListener() {
  int fd = AcceptSameUser(listener_);
  if (fd < 0) return;
  for (int i = 0; i < kMaxConnections; ++i) {
    if (connections_[i].fd >= 0) continue;
    // If Watch fails the slot stays free and the connection is closed below.
    if (!loop_->Watch(fd, [this, i] { OnConnection(i); })) break;
    connections_[i] = {fd, false};
    return;
  }
  ::close(fd);  // more programs asking at once than we serve: this one hears nothing
}

void ChainService::OnConnection(int index) {
  Connection& c = connections_[index];
  ChainRequest request;
  int got = ReceiveRequest(c.fd, &request);
  if (got < 0) return;
  // ReceiveRequest also gives 0 for a record of the wrong size or magic, so that ends the
  // connection too.
  if (got == 0) {
    loop_->Unwatch(c.fd);
    ::close(c.fd);
    // Resetting the slot also clears `child_resident`, so a child that dies without sending
    // kChildRemoved stops counting.
    c = Connection{};
    return;
  }
  ChainAnswer answer = Answer(request, &c.child_resident);
  // An answer to these two would wake the child's OnParentClosed and make it drop the link.
  if (request.function != static_cast<uint16_t>(ChainFunction::kRegisterChild) &&
      request.function != static_cast<uint16_t>(ChainFunction::kChildRemoved)) {
    SendAnswer(c.fd, answer);
  }
}

bool ChainService::child_resident() const {
  for (const Connection& c : connections_) {
    if (c.fd >= 0 && c.child_resident) return true;
  }
  return false;
}

// Must come before Close, which gives up the link.
void ChainService::TellRemoved() {
  if (parent_link_ < 0) return;
  ChainRequest r;
  r.function = static_cast<uint16_t>(ChainFunction::kChildRemoved);
  SendRequest(parent_link_, r);
}

// Can run twice, as the destructor calls it again: descriptors return to -1 and the path is
// emptied. The path is set only once ListenAt succeeds, so a failed Listen unlinks nothing here.
void ChainService::Close() {
  for (Connection& c : connections_) {
    if (c.fd >= 0) ::close(c.fd);
    c = Connection{};
  }
  if (listener_ >= 0) ::close(listener_);
  if (parent_link_ >= 0) ::close(parent_link_);
  listener_ = parent_link_ = -1;
  if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
  socket_path_.clear();
}

}  // namespace vorlent
