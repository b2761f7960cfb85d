// The interrupt 2Fh transport to vlt-recmgr: resolves the parameter block's far pointers,
// opens the file of an Open, sends the request, writes back the answer, and answers in this
// process, over the descriptors it keeps, whatever a vanished or silent server cannot.
#include "platform/btrieve/multi_user_client.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/btrieve/bytes.h"
#include "platform/btrieve/held_files.h"
#include "platform/btrieve/index_cache.h"
#include "platform/btrieve/record_manager.h"
#include "platform/btrieve/server_protocol.h"
#include "platform/btrieve/server_socket.h"

namespace vorlent {
namespace {

// A buffer that leaves its segment, or a block without the interface identifier, is refused
// as the in-process record manager refuses it.
constexpr int16_t kStatusInvalid = 1;
constexpr uint16_t kHandlerSegment = 0xF100;
// The one client of the in-process record manager: every file opened there is this caller's.
constexpr uint32_t kInProcessClient = 1;

using btrieve::HeldFiles;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// A request's buffers, resolved and bounds-checked.
struct Call {
  ParameterBlock block;
  uint8_t* status;
  uint8_t* data;
  uint16_t data_length;
  uint8_t* position;
  uint8_t* key;
  uint8_t key_length;
  int16_t operation() const { return block.Operation(); }
  int base() const { return operation() % 100; }
  void Answer(int16_t value) const { Put16(status, static_cast<uint16_t>(value)); }
  int16_t Answered() const { return static_cast<int16_t>(btrieve::Le16(status)); }
  void SetDataLength(uint16_t length) const { ParameterBlock(block.bytes()).SetDataLength(length); }
};

// What came of asking the server.
enum class Outcome { kAnswered, kRepeat, kGone, kElsewhere };

}  // namespace

class MultiUserClient::Session {
 public:
  Session(Pc& pc, std::string socket_path, int answer_timeout_ms)
      : pc_(pc),
        socket_path_(std::move(socket_path)),
        answer_timeout_ms_(answer_timeout_ms),
        out_(wire::kMaxRequestBytes),
        in_(wire::kMaxAnswerBytes),
        local_(nullptr, btrieve::FileAccess::kDescriptorsOnly) {}
  ~Session() { Disconnect(); }

  bool ServerAnswers();
  void Request(Registers& regs);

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

  // Sends `call` to the server with `position` as its position block (and `file` with an
  // Open) and, when it is done, writes the answer into the caller's buffers; the position
  // block goes back whole to `position`, or through CarryPositionBack when it is not the
  // caller's. kElsewhere, with nothing written, when `connection` is not 0 and the answer came
  // on another connection than that one (made on the way, to a server that may be new).
  Outcome Exchange(const Call& call, uint8_t* position, int file, uint64_t connection);
  void OpenFile(const Call& call, Registers& regs);
  void OnOpenFile(const Call& call, Registers& regs);
  // The server's answer to a request on `file` (null: a block that names no file held here).
  Outcome OnServer(const Call& call, HeldFiles::File* file, Registers& regs);
  // Answers a Close of `file`, held for a server that has since closed it (its connection
  // ended): the block is emptied and the file forgotten.
  void CloseClosed(const Call& call, HeldFiles::File* file);
  // The block to hand `file`'s present record manager: the caller's own when it names the open
  // as that manager does, else one BlockFor writes into `scratch`.
  static uint8_t* BlockForHolder(const Call& call, const HeldFiles::File* file, uint8_t* scratch);
  // Opens `file` again on the server, through its descriptor.
  Outcome Reopen(HeldFiles::File* file);
  // Opens `file` in this process, through its descriptor; the Open's status.
  int16_t Localize(HeldFiles::File* file);
  // Carries `call` out in this process.
  void InProcess(const Call& call, HeldFiles::File* file);
  // Stops holding `file` (null: nothing), closing its in-process open if it has one; one open
  // on the server stays until the connection ends, as the server keeps it.
  void Forget(HeldFiles::File* file);
  // What every completed request leaves behind for the files held.
  void Settle(const Call& call, HeldFiles::File* file, int16_t status);

  Pc& pc_;
  std::string socket_path_;
  int answer_timeout_ms_;
  int fd_ = -1;
  uint64_t connection_ = 0;     // counts the connections made, so that a file knows its own
  uint16_t connection_id_ = 0;  // the id the server gave this connection
  uint16_t caller_id_ = 0;      // the id the caller was given first and keeps
  bool server_gone_ = false;    // requests stay in this process until an Open finds it again
  std::vector<uint8_t> out_;
  std::vector<uint8_t> in_;
  btrieve::RecordManager local_;
  HeldFiles files_;
};

bool MultiUserClient::Session::Connect() {
  if (fd_ >= 0) return true;
  fd_ = ConnectToServer(socket_path_);
  connection_id_ = 0;
  if (fd_ < 0) return false;
  ++connection_;
  // A stopped server stops taking requests too: a send into its full buffer gives up.
  timeval limit{0, kSilenceMs * 1000};
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  return true;
}

void MultiUserClient::Session::Disconnect() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  connection_id_ = 0;
}

bool MultiUserClient::Session::AnswersHello(int fd) {
  uint8_t hello[wire::kHelloBytes];
  uint8_t answer[wire::kAnswerHeadBytes];
  size_t size = wire::EncodeHello(hello);
  long n =
      SendMessage(fd, hello, size) ? ReceiveMessage(fd, answer, sizeof answer, kSilenceMs) : -1;
  wire::Answer a;
  return n == static_cast<long>(sizeof answer) && wire::DecodeAnswer(answer, sizeof answer, &a) &&
         a.kind == wire::AnswerKind::kHello;
}

bool MultiUserClient::Session::ServerAnswers() {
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

long MultiUserClient::Session::AwaitAnswer() {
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

long MultiUserClient::Session::RoundTrip(size_t size, int file) {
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

Outcome MultiUserClient::Session::Exchange(const Call& call, uint8_t* position, int file,
                                           uint64_t connection) {
  size_t size = wire::EncodeRequest(connection_id_, call.block.bytes(), position, call.data,
                                    call.key, out_.data());
  long n = RoundTrip(size, file);
  wire::Answer a;
  if (n < 0 || !wire::DecodeAnswer(in_.data(), static_cast<size_t>(n), &a) ||
      a.kind == wire::AnswerKind::kRejected || a.kind == wire::AnswerKind::kHello ||
      (a.kind == wire::AnswerKind::kDone &&
       (a.data_length > call.data_length || a.key_length != call.key_length))) {
    // No server, or one that does not speak this protocol: as if none were there.
    Disconnect();
    return Outcome::kGone;
  }
  connection_id_ = a.process_id;
  if (caller_id_ == 0) caller_id_ = a.process_id;
  if (connection != 0 && connection != connection_) return Outcome::kElsewhere;
  if (a.kind == wire::AnswerKind::kRepeat) return Outcome::kRepeat;
  if (position == call.position) {
    std::memcpy(position, a.position_block, kPositionBlockBytes);
  } else {
    btrieve::CarryPositionBack(a.position_block, call.position);
  }
  if (a.data_length > 0) std::memcpy(call.data, a.data, a.data_length);
  if (a.key_length > 0) std::memcpy(call.key, a.key, a.key_length);
  call.SetDataLength(a.data_length);
  call.Answer(static_cast<int16_t>(a.status));
  return Outcome::kAnswered;
}

void MultiUserClient::Session::Request(Registers& regs) {
  regs.set_al(0);
  uint8_t* bytes = pc_.Resolve(regs.ds, regs.dx, kParameterBlockBytes);
  if (bytes == nullptr) return;  // no block, so no status word either
  ParameterBlock block(bytes);
  uint8_t* status = pc_.ResolveFar(block.Pointer(block_field::kStatusWord), 2);
  if (status == nullptr) return;
  uint16_t data_length = block.DataLength();
  uint8_t key_length = block.KeyLength();
  Call call{block,
            status,
            pc_.ResolveFar(block.Pointer(block_field::kDataBuffer), data_length),
            data_length,
            pc_.ResolveFar(block.Pointer(block_field::kPositionBlock), kPositionBlockBytes),
            pc_.ResolveFar(block.Pointer(block_field::kKeyBuffer), key_length),
            key_length};
  if (call.data == nullptr || call.position == nullptr || call.key == nullptr ||
      !block.SpeaksThisInterface()) {
    call.Answer(kStatusInvalid);
    return;
  }
  // The caller keeps its first id across reconnections; on the wire this connection's id
  // speaks for it (0 until the server has given one).
  if (caller_id_ == 0 && regs.bx != 0) caller_id_ = regs.bx;
  if (wire::IsOpen(call.operation())) {
    OpenFile(call, regs);
  } else {
    OnOpenFile(call, regs);
  }
  regs.bx = caller_id_;
}

void MultiUserClient::Session::OpenFile(const Call& call, Registers& regs) {
  // An Open's file is opened here, with the caller's rights; one that cannot be opened gets
  // the status an in-process Open gives it, and the server never hears of it.
  char name[btrieve::kFileNameBytes];
  int file = -1;
  int16_t opened = btrieve::OpenedFileName(call.key, call.key_length, name)
                       ? btrieve::OpenForReading(name, &file)
                       : btrieve::status::kInvalidFileName;
  if (opened == btrieve::status::kSuccess && files_.Full()) {
    ::close(file);
    opened = btrieve::status::kFileTableFull;  // it could not be kept for a server's absence
  }
  if (opened != btrieve::status::kSuccess) {
    call.Answer(opened);
    return;
  }
  if (server_gone_ && ServerAnswers()) server_gone_ = false;
  // A successful Open overwrites the caller's block: a file it named can no longer be named.
  HeldFiles::File* previous = files_.Find(call.position);
  const uint8_t mode = call.block.KeyNumber();
  if (!server_gone_) {
    Outcome o = Exchange(call, call.position, file, 0);
    if (o == Outcome::kRepeat) regs.set_al(1);
    if (o != Outcome::kGone) {
      if (o == Outcome::kAnswered && call.Answered() == 0) Forget(previous);
      if (o != Outcome::kAnswered || call.Answered() != 0 ||
          files_.Add(file, call.key, call.key_length, mode, call.position,
                     HeldFiles::Holder::kServer, connection_) == nullptr) {
        ::close(file);
      }
      return;
    }
    server_gone_ = true;
  }
  uint16_t length = call.data_length;
  int16_t s = local_.Execute(call.operation(), call.position, call.data, &length, call.key,
                             call.key_length, static_cast<int8_t>(mode), kInProcessClient, file);
  call.SetDataLength(length);
  call.Answer(s);
  if (s == btrieve::status::kSuccess) Forget(previous);
  if (s != btrieve::status::kSuccess ||
      files_.Add(file, call.key, call.key_length, mode, call.position,
                 HeldFiles::Holder::kInProcess, 0) == nullptr) {
    ::close(file);
  }
}

void MultiUserClient::Session::OnOpenFile(const Call& call, Registers& regs) {
  HeldFiles::File* file = files_.Find(call.position);
  const bool here = file ? file->holder == HeldFiles::Holder::kInProcess : server_gone_;
  if (!here) {
    Outcome o = OnServer(call, file, regs);
    if (o != Outcome::kGone) return;
    server_gone_ = true;
  }
  if (file != nullptr && file->holder == HeldFiles::Holder::kServer) {
    // The server closed the file when its connection ended: a Close has nothing left to do.
    if (call.base() == btrieve::op::kClose) {
      CloseClosed(call, file);
      return;
    }
    int16_t s = HeldFiles::Changed(*file) ? btrieve::status::kIoError : Localize(file);
    if (s != btrieve::status::kSuccess) {
      call.Answer(s);
      return;
    }
  }
  InProcess(call, file);
}

Outcome MultiUserClient::Session::OnServer(const Call& call, HeldFiles::File* file,
                                           Registers& regs) {
  uint8_t position[kPositionBlockBytes];
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (file != nullptr && file->connection != connection_) {
      // The connection that the file was opened on is gone; the server behind the new one,
      // if it is a new server, has never heard of the file. A Close needs nothing from it.
      if (call.base() == btrieve::op::kClose) {
        CloseClosed(call, file);
        return Outcome::kAnswered;
      }
      // Changed since, the file would be read in another state than the position names.
      if (HeldFiles::Changed(*file)) {
        call.Answer(btrieve::status::kIoError);
        return Outcome::kAnswered;
      }
      Outcome o = Reopen(file);
      if (o == Outcome::kRepeat) regs.set_al(1);
      if (o != Outcome::kAnswered) return o;
    }
    uint8_t* sent = BlockForHolder(call, file, position);
    Outcome o = Exchange(call, sent, -1, file != nullptr ? file->connection : 0);
    // A connection made on the way reached a server that may not know the file: the answer is
    // not the file's. Opened there again, the file is asked once more.
    if (o == Outcome::kElsewhere) continue;
    if (o == Outcome::kRepeat) regs.set_al(1);
    if (o == Outcome::kAnswered) Settle(call, file, call.Answered());
    return o;
  }
  return Outcome::kGone;
}

void MultiUserClient::Session::CloseClosed(const Call& call, HeldFiles::File* file) {
  std::memset(call.position, 0, kPositionBlockBytes);
  call.Answer(btrieve::status::kSuccess);
  files_.Remove(file);
}

uint8_t* MultiUserClient::Session::BlockForHolder(const Call& call, const HeldFiles::File* file,
                                                  uint8_t* scratch) {
  if (file == nullptr || file->held == file->shown) return call.position;
  btrieve::BlockFor(call.position, file->held, scratch);
  return scratch;
}

Outcome MultiUserClient::Session::Reopen(HeldFiles::File* file) {
  uint8_t bytes[kParameterBlockBytes] = {};
  ParameterBlock block(bytes);
  block.SetWord(block_field::kOperation, static_cast<uint16_t>(btrieve::op::kOpen));
  block.SetByte(block_field::kKeyLength, file->key_length);
  block.SetByte(block_field::kKeyNumber, file->key_number);
  block.SetWord(block_field::kInterface, kInterfaceIdentifier);
  uint8_t position[kPositionBlockBytes] = {};
  uint8_t status[2] = {};
  uint8_t key[HeldFiles::kMaxKeyBytes];
  std::memcpy(key, file->key, file->key_length);
  Call open{block, status, nullptr, 0, position, key, file->key_length};
  Outcome o = Exchange(open, position, file->descriptor, 0);
  if (o != Outcome::kAnswered) return o;
  btrieve::OpenIdentity held;
  // A server that will not open the file again is no use for it: it is read here instead.
  if (btrieve::Le16(status) != 0 || !btrieve::ReadIdentity(position, &held)) return Outcome::kGone;
  file->held = held;
  file->connection = connection_;
  return Outcome::kAnswered;
}

int16_t MultiUserClient::Session::Localize(HeldFiles::File* file) {
  uint8_t position[kPositionBlockBytes] = {};
  uint16_t length = 0;
  int16_t s =
      local_.Execute(btrieve::op::kOpen, position, nullptr, &length, file->key, file->key_length,
                     static_cast<int8_t>(file->key_number), kInProcessClient, file->descriptor);
  btrieve::OpenIdentity held;
  if (s != btrieve::status::kSuccess) return s;
  if (!btrieve::ReadIdentity(position, &held)) return btrieve::status::kIoError;
  file->holder = HeldFiles::Holder::kInProcess;
  file->held = held;
  file->connection = 0;
  return s;
}

void MultiUserClient::Session::InProcess(const Call& call, HeldFiles::File* file) {
  uint8_t position[kPositionBlockBytes];
  uint8_t* used = BlockForHolder(call, file, position);
  uint16_t length = call.data_length;
  int16_t s = local_.Execute(call.operation(), used, call.data, &length, call.key, call.key_length,
                             static_cast<int8_t>(call.block.KeyNumber()), kInProcessClient);
  if (used != call.position) btrieve::CarryPositionBack(used, call.position);
  call.SetDataLength(length);
  call.Answer(s);
  Settle(call, file, s);
}

void MultiUserClient::Session::Forget(HeldFiles::File* file) {
  if (file == nullptr) return;
  if (file->holder == HeldFiles::Holder::kInProcess) {
    uint8_t position[kPositionBlockBytes] = {};
    btrieve::BlockFor(position, file->held, position);
    uint16_t length = 0;
    local_.Execute(btrieve::op::kClose, position, nullptr, &length, nullptr, 0, 0,
                   kInProcessClient);
  }
  files_.Remove(file);
}

void MultiUserClient::Session::Settle(const Call& call, HeldFiles::File* file, int16_t status) {
  if (status != btrieve::status::kSuccess) return;
  if (call.base() == btrieve::op::kClose && file != nullptr) {
    files_.Remove(file);
  } else if (call.base() == btrieve::op::kStop || call.base() == btrieve::op::kReset) {
    // Every file of the caller is closed, wherever it was open.
    local_.CloseClient(kInProcessClient);
    files_.RemoveAll();
  }
}

MultiUserClient::MultiUserClient(Pc& pc, std::string socket_path, int answer_timeout_ms)
    : session_(std::make_unique<Session>(pc, std::move(socket_path), answer_timeout_ms)) {}

MultiUserClient::~MultiUserClient() = default;

bool MultiUserClient::ServerAnswers() {
  GuardLock lock(mutex_);
  return session_->ServerAnswers();
}

bool MultiUserClient::Multiplex(Registers& regs) {
  if (regs.ah() != kMultiUserFunction) return false;
  switch (regs.al()) {
    case kMultiUserDetect & 0xFF:
      if (ServerAnswers()) regs.set_al(kMultiUserPresentAnswer);
      break;
    case kMultiUserFirstRequest & 0xFF:
    case kMultiUserRequest & 0xFF: {
      GuardLock lock(mutex_);
      session_->Request(regs);
      break;
    }
    default:
      break;
  }
  return true;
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
