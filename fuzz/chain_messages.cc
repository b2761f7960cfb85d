// Fuzzes the messages of the multiplex chain as a host receives them: any datagrams on a real
// SEQPACKET connection, read by the host's receiving code and answered by its rules. Nothing may
// crash; only a whole record with the magic number counts as a request; an answer always goes
// back whole; a copy inside is registered and removed only by its own messages.
//
// Input: datagrams, each a length byte (0 to 63) and its bytes; a first byte sets the copy's id
// and hot key.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/host/chain.h"
#include "platform/host/chain_service.h"
#include "platform/host/popup_scheduler.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

// One connection for every input, made once.
int* Pair() {
  static int fds[2] = {-1, -1};
  if (fds[0] < 0) Check(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) == 0);
  return fds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int* fds = Pair();
  vorlent::PopupScheduler copy;
  vorlent::ChainService chain(copy, "");
  chain.SetIdentity(data[0] & 0x0F, data[0]);
  bool child = false;
  size_t at = 1;
  while (at < size) {
    size_t wanted = data[at] % 64;
    ++at;
    size_t length = std::min<size_t>(wanted, size - at);
    if (::send(fds[1], data + at, length, MSG_DONTWAIT | MSG_NOSIGNAL) !=
        static_cast<ssize_t>(length))
      break;
    vorlent::ChainRequest request;
    int got = vorlent::ReceiveRequest(fds[0], &request);
    bool whole = length == sizeof request &&
                 std::memcmp(data + at, "QVLT", 4) == 0;  // the magic, as it lies in memory
    Check((got == 1) == whole);
    at += length;
    if (got != 1) continue;
    bool before = child;
    vorlent::ChainAnswer answer = chain.Answer(request, &child);
    using F = vorlent::ChainFunction;
    if (request.function != static_cast<uint16_t>(F::kRegisterChild) &&
        request.function != static_cast<uint16_t>(F::kChildRemoved))
      Check(child == before);
    Check(vorlent::SendAnswer(fds[0], answer));
    vorlent::ChainAnswer back;
    Check(::recv(fds[1], &back, sizeof back, MSG_DONTWAIT) == sizeof back);
    Check(std::memcmp(&back, &answer, sizeof back) == 0);
  }
  return 0;
}
