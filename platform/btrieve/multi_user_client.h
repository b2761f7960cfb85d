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
// position block). An Open opens its file here, with the caller's own rights, and sends the
// open descriptor with the request: the server reads nothing else. A file that cannot be
// opened here answers the status an Open of it answers in-process, and the server never hears
// of it. When the server is gone, or does not answer (stopped, hung), a request completes
// within about a second with status 20 and nothing else changed; the next request tries to
// reach the server again, so everything works once it is back. The process id that the caller keeps
// stays valid across such a reconnection: the transport speaks for the caller under whatever id the
// new connection gets.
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

// The interrupts, functions and the parameter block are those of platform/pc/parameter_block.h.
// How long a request waits in silence before the transport asks, on a fresh connection,
// whether the server answers at all, and how long it waits for that hello. A server that
// listens answers a hello within microseconds, even with every execution slot taken (a hello
// takes none), so two such silences mean a stopped or hung process; and a pop-up frozen for
// more than about a second feels broken, where status 20 at once tells the user what is wrong.
inline constexpr int kSilenceMs = 500;
// How long a server that still answers hellos may take over one request (a large file's first
// Open builds its index) before it counts as gone all the same.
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
  // Sends the request in out_, with the descriptor `file` unless it is -1 (reconnecting once
  // when the connection turns out stale) and waits for its answer in in_; its size, or -1 when
  // the server is gone or does not answer.
  long RoundTrip(size_t size, int file);
  // Waits for the answer to a request sent; -1 when none comes in time.
  long AwaitAnswer();
  // True when a hello on a connection of its own is answered within kSilenceMs.
  bool AnswersHello(int fd);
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
