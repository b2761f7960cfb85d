// The multiplex chain between resident hosts. Each host listens on a Unix-domain socket in a
// directory that only its user can enter, and names that socket in its shell's environment;
// a program started in the shell asks there, and a host that cannot answer a request asks the
// host it was itself started under. Every peer must be the same user.
//
// Messages are fixed-size records on a SOCK_SEQPACKET connection: one request, one answer.
// A host that goes resident inside another keeps a connection to it open, registered as a
// child, for as long as it is resident.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc/runtime_directory.h"

namespace vorlent {

inline constexpr const char* kHostSocketVariable = "VORLENT_HOST_SOCKET";

enum class ChainFunction : uint16_t {
  kCheckResident = 0x00,
  kCheckHotKey = 0x02,
  kRelease = 0x12,
  kRestart = 0x13,
  kRegisterChild = 0x80,  // a host inside went resident: keep this connection
  kChildRemoved = 0x81,   // that host was removed
};

struct ChainRequest {
  uint32_t magic = 0x544C5651;  // "QVLT"
  uint16_t function = 0;
  uint16_t id = 0;  // CX: the copy meant, for Release and Restart
  uint8_t scan_code = 0;
  char identifier[8] = {};
};

struct ChainAnswer {
  uint32_t magic = 0x544C5651;
  uint16_t ax = 0;
  uint16_t id = 0;  // CheckResident: the id word
};

// The directory for this user's host sockets: the user's runtime directory, created with mode
// 0700 when missing. Empty when none can be had safely.
std::string HostSocketDirectory();

// Listens at `path`; the socket, or -1.
int ListenAt(const std::string& path);
// Connects to `path` without blocking, giving up after a quarter of a second; the socket (non-
// blocking), or -1.
int ConnectTo(const std::string& path);
// One request and its answer on a fresh connection. False when nobody answered within half a
// second.
bool AskHost(const std::string& path, const ChainRequest& request, ChainAnswer* answer);
// Sends one record; false when it could not be sent whole.
bool SendRequest(int fd, const ChainRequest& request);
bool SendAnswer(int fd, const ChainAnswer& answer);
// Reads one request: 1 read, 0 the peer closed, -1 nothing there or garbage.
int ReceiveRequest(int fd, ChainRequest* request);
// Accepts a connection on `listener` when its peer is this user; -1 otherwise (a peer of
// another user is logged and closed).
int AcceptSameUser(int listener);

}  // namespace vorlent
