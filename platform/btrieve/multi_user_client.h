// The multi-user transport on the PC's side: the multiplex interrupt 2Fh functions ABh that
// carry record manager requests to vlt-recmgr over its Unix-domain socket.
//
//   AX=AB00h  detection: AL=4Dh ('M') while the server's socket answers; AL unchanged else.
//   AX=AB01h  a request from a caller without a process id (BX=0),
//   AX=AB02h  a request with the process id in BX; DS:DX addresses the 28-byte parameter block.
//             On return AL=0 when the request was carried out, AL=1 when the caller must yield
//             (interrupt 7Fh, AX=0200h) and repeat it; BX holds the process id.
//
// The block's pointers are resolved through the PC's memory map and bounds-checked; what the
// server returns is written back (status word, the block's data length, data, key buffer and
// position block). When the server is gone, a request completes at once with status 20 and
// nothing else changed; the next request tries to reach the server again, so everything works
// once it is back. The process id that the caller keeps stays valid across such a reconnection:
// the transport speaks for the caller under whatever id the new connection gets.
//
// Wiring (the resident vorlent): call LoadMultiUserClient(pc, DefaultServerSocketPath().c_str())
// on the terminal PC before the first record manager call. Detection is made by Vorlent itself
// at its first record manager call, so the server is used when its socket answers then.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/pc/machine.h"

namespace vorlent {

inline constexpr uint8_t kMultiplexInterrupt = 0x2F;
inline constexpr uint8_t kYieldInterrupt = 0x7F;
inline constexpr uint8_t kMultiUserFunction = 0xAB;
inline constexpr uint8_t kMultiUserPresent = 0x4D;
// How long a request waits for its answer before the server counts as gone.
inline constexpr int kAnswerTimeoutMs = 30000;

class MultiUserClient {
 public:
  MultiUserClient(Pc& pc, std::string socket_path, int answer_timeout_ms = kAnswerTimeoutMs);
  MultiUserClient(const MultiUserClient&) = delete;
  MultiUserClient& operator=(const MultiUserClient&) = delete;
  ~MultiUserClient();

  // Handles interrupt 2Fh when AH is ABh and returns true; false (registers untouched) for
  // every other function, so that a multiplex chain can pass it on.
  bool Multiplex(Registers& regs);

  // True when the server answers a hello now (connecting first when needed).
  bool ServerAnswers();

 private:
  bool Connect();
  void Disconnect();
  // Sends the request in out_ (reconnecting once when the connection turns out stale) and
  // waits for its answer in in_; its size, or -1 when the server is gone.
  long RoundTrip(size_t size);
  void Request(Registers& regs);

  Pc& pc_;
  std::string socket_path_;
  int answer_timeout_ms_;
  std::mutex mutex_;
  int fd_ = -1;
  uint16_t connection_id_ = 0;  // the id the server gave this connection
  uint16_t caller_id_ = 0;      // the id the caller was given first and keeps
  std::vector<uint8_t> out_;
  std::vector<uint8_t> in_;
};

// Installs a MultiUserClient for `socket_path` on interrupt 2Fh of `pc`, and a yield on
// interrupt 7Fh (AX=0200h gives up the processor for a moment). The client lives as long as
// the program.
void LoadMultiUserClient(PcMachine& pc, const char* socket_path);

}  // namespace vorlent
