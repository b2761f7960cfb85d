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
// of it.
//
// The transport keeps the descriptor of every file it opened until the caller closes it. When
// the server is gone (the connection refused or closed, or silent past the hello probe), the
// request is answered by a record manager in this process over those descriptors, the file
// opened there anew with the caller's position carried over, so the caller sees no failure;
// a server that stops answering costs the one request that finds out about a second. From then
// on requests stay in this process, and the next Open that finds the server answering goes
// back to it (files already open here stay here until closed). A server that was restarted
// while files were open is found on the next request, and those files are opened on it again
// in the same way. Nothing is answered with status 20: an in-process record manager is always
// there. At most HeldFiles::kCapacity files are open through the transport at once; an Open
// beyond them answers 86 (an Open over a block that names a file held lets that file go).
//
// The process id that the caller keeps stays valid across a reconnection: the transport speaks
// for the caller under whatever id the new connection gets.
//
// Thread safety: every member may be called from any thread; requests are carried out one at
// a time.
//
// Wiring (the resident vorlent): call LoadMultiUserClient(pc, DefaultServerSocketPath().c_str())
// on the terminal PC before the first record manager call. Detection is made by Vorlent itself
// at its first record manager call, so the server is used when its socket answers then.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/guarded.h"
#include "platform/pc/machine.h"

namespace vorlent {

// The interrupts, functions and the parameter block are those of platform/pc/parameter_block.h.
// How long a request waits in silence before the transport asks, on a fresh connection,
// whether the server answers at all, and how long it waits for that hello. A server that
// listens answers a hello within microseconds, even with every execution slot taken (a hello
// takes none), so two such silences mean a stopped or hung process; and a pop-up frozen for
// more than about a second feels broken, where the answer from this process comes at once.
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
  // The transport's state and its work, reached only through the members above, which hold
  // the lock for it (a build with -Wthread-safety refuses any other way).
  class Session;
  GuardMutex mutex_;
  const std::unique_ptr<Session> session_ PT_GUARDED_BY(mutex_);
};

// Installs a MultiUserClient for `socket_path` on interrupt 2Fh of `pc`, and a yield on
// interrupt 7Fh (AX=0200h gives up the processor for a moment). The client lives as long as
// the program.
void LoadMultiUserClient(PcMachine& pc, const char* socket_path);

}  // namespace vorlent
