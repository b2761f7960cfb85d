// The interrupt 2Fh transport to vlt-recmgr: resolves the parameter block's far pointers,
// opens the file of an Open, sends the request, writes back the answer, and turns a vanished or
// silent server into status 20.
#include "platform/btrieve/multi_user_client.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/btrieve/index_cache.h"
#include "platform/btrieve/record_manager.h"
#include "platform/btrieve/server_protocol.h"
#include "platform/btrieve/server_socket.h"

namespace vorlent {
namespace {

constexpr int16_t kStatusNotLoaded = 20;
// A buffer that leaves its segment, or a block without the interface identifier, is refused
// as the in-process record manager refuses it.
constexpr int16_t kStatusInvalid = 1;
constexpr uint16_t kHandlerSegment = 0xF100;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

MultiUserClient::MultiUserClient(Pc& pc, std::string socket_path, int answer_timeout_ms)
    : pc_(pc),
      socket_path_(std::move(socket_path)),
      answer_timeout_ms_(answer_timeout_ms),
      out_(wire::kMaxRequestBytes),
      in_(wire::kMaxAnswerBytes) {}

MultiUserClient::~MultiUserClient() {
  Disconnect();
}

bool MultiUserClient::Connect() {
  if (fd_ >= 0) return true;
  fd_ = ConnectToServer(socket_path_);
  connection_id_ = 0;
  if (fd_ < 0) return false;
  // A stopped server stops taking requests too: a send into its full buffer gives up.
  timeval limit{0, kSilenceMs * 1000};
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  return true;
}

void MultiUserClient::Disconnect() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  connection_id_ = 0;
}

bool MultiUserClient::AnswersHello(int fd) {
  uint8_t hello[wire::kHelloBytes];
  uint8_t answer[wire::kAnswerHeadBytes];
  size_t size = wire::EncodeHello(hello);
  long n =
      SendMessage(fd, hello, size) ? ReceiveMessage(fd, answer, sizeof answer, kSilenceMs) : -1;
  wire::Answer a;
  return n == static_cast<long>(sizeof answer) && wire::DecodeAnswer(answer, sizeof answer, &a) &&
         a.kind == wire::AnswerKind::kHello;
}

bool MultiUserClient::ServerAnswers() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A kept connection may be stale (the server restarted): then one fresh try.
    bool fresh = fd_ < 0;
    if (!Connect()) return false;
    if (AnswersHello(fd_)) return true;
    Disconnect();
    if (fresh) return false;
  }
  return false;
}

bool MultiUserClient::Multiplex(Registers& regs) {
  if (regs.ah() != kMultiUserFunction) return false;
  switch (regs.al()) {
    case kMultiUserDetect & 0xFF:
      if (ServerAnswers()) regs.set_al(kMultiUserPresentAnswer);
      break;
    case kMultiUserFirstRequest & 0xFF:
    case kMultiUserRequest & 0xFF:
      Request(regs);
      break;
    default:
      break;
  }
  return true;
}

long MultiUserClient::AwaitAnswer() {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    long n = ReceiveMessage(fd_, in_.data(), in_.size(), kSilenceMs);
    if (n >= 0 || errno != ETIMEDOUT) return n;
    // A server that is only busy (a long index build) still answers a hello on a connection
    // of its own; a stopped or hung one does not, and counts as gone.
    auto waited = std::chrono::steady_clock::now() - start;
    if (waited >= std::chrono::milliseconds(answer_timeout_ms_)) return -1;
    int probe = ConnectToServer(socket_path_);
    bool alive = probe >= 0 && AnswersHello(probe);
    if (probe >= 0) ::close(probe);
    if (!alive) return -1;
  }
}

long MultiUserClient::RoundTrip(size_t size, int file) {
  bool fresh = fd_ < 0;
  if (!Connect()) return -1;
  if (!SendMessage(fd_, out_.data(), size, file)) {
    // The server that this connection reached is gone and never saw the request: a new
    // server, if one listens now, may take it, from a process it has not met yet.
    Disconnect();
    wire::SetRequestProcessId(out_.data(), 0);
    if (fresh || !Connect() || !SendMessage(fd_, out_.data(), size, file)) {
      Disconnect();
      return -1;
    }
  }
  long n = AwaitAnswer();
  if (n <= 0 || static_cast<size_t>(n) > in_.size()) {
    Disconnect();
    return -1;
  }
  return n;
}

void MultiUserClient::Request(Registers& regs) {
  std::lock_guard<std::mutex> lock(mutex_);
  regs.set_al(0);
  uint8_t* bytes = pc_.Resolve(regs.ds, regs.dx, kParameterBlockBytes);
  if (bytes == nullptr) return;  // no block, so no status word either
  ParameterBlock block(bytes);
  uint8_t* status = pc_.ResolveFar(block.Pointer(block_field::kStatusWord), 2);
  if (status == nullptr) return;
  uint16_t data_length = block.DataLength();
  uint8_t key_length = block.KeyLength();
  uint8_t* data = pc_.ResolveFar(block.Pointer(block_field::kDataBuffer), data_length);
  uint8_t* position =
      pc_.ResolveFar(block.Pointer(block_field::kPositionBlock), kPositionBlockBytes);
  uint8_t* key = pc_.ResolveFar(block.Pointer(block_field::kKeyBuffer), key_length);
  if (data == nullptr || position == nullptr || key == nullptr || !block.SpeaksThisInterface()) {
    Put16(status, static_cast<uint16_t>(kStatusInvalid));
    return;
  }
  // The caller keeps its first id across reconnections; on the wire this connection's id
  // speaks for it (0 until the server has given one).
  if (caller_id_ == 0 && regs.bx != 0) caller_id_ = regs.bx;
  // An Open's file is opened here, with the caller's rights; one that cannot be opened gets
  // the status an in-process Open gives it, and the server never hears of it.
  int file = -1;
  if (wire::IsOpen(block.Operation())) {
    char name[btrieve::kFileNameBytes];
    int16_t opened = btrieve::OpenedFileName(key, key_length, name)
                         ? btrieve::OpenForReading(name, &file)
                         : btrieve::status::kInvalidFileName;
    if (opened != btrieve::status::kSuccess) {
      Put16(status, static_cast<uint16_t>(opened));
      regs.bx = caller_id_;
      return;
    }
  }
  size_t size = wire::EncodeRequest(connection_id_, bytes, position, data, key, out_.data());
  long n = RoundTrip(size, file);
  if (file >= 0) ::close(file);
  wire::Answer a;
  if (n < 0 || !wire::DecodeAnswer(in_.data(), static_cast<size_t>(n), &a) ||
      a.kind == wire::AnswerKind::kRejected || a.kind == wire::AnswerKind::kHello ||
      (a.kind == wire::AnswerKind::kDone &&
       (a.data_length > data_length || a.key_length != key_length))) {
    // No server, or one that does not speak this protocol: as if none were loaded.
    Disconnect();
    Put16(status, static_cast<uint16_t>(kStatusNotLoaded));
    regs.bx = caller_id_;
    return;
  }
  connection_id_ = a.process_id;
  if (caller_id_ == 0) caller_id_ = a.process_id;
  regs.bx = caller_id_;
  if (a.kind == wire::AnswerKind::kRepeat) {
    regs.set_al(1);
    return;
  }
  std::memcpy(position, a.position_block, kPositionBlockBytes);
  if (a.data_length > 0) std::memcpy(data, a.data, a.data_length);
  if (a.key_length > 0) std::memcpy(key, a.key, a.key_length);
  block.SetDataLength(a.data_length);
  Put16(status, a.status);
}

void LoadMultiUserClient(PcMachine& pc, const char* socket_path) {
  static MultiUserClient* client = nullptr;
  delete client;
  client = new MultiUserClient(pc, socket_path);
  pc.InstallHandler(
      kMultiplexInterrupt, [](Registers& regs) { client->Multiplex(regs); }, kHandlerSegment,
      0x0000);
  pc.InstallHandler(
      kYieldInterrupt,
      [](Registers& regs) {
        if (regs.ax == kYieldFunction) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      kHandlerSegment, 0x0010);
}

}  // namespace vorlent
