// The shared pieces of the multi-user tests (server_fixture.h).
#include "tests/multiuser/server_fixture.h"

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/fsuid.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/btrieve/server_socket.h"

namespace vorlent::testing {

// The condition is tested before the clock, so one that already holds succeeds at once. A call of
// `done` that blocks is not interrupted; the deadline is looked at only between calls.
bool Eventually(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

PrivateDirectory::PrivateDirectory() {
  // A writable array, because mkdtemp fills in the X's in place. On failure the path stays empty
  // and the destructor removes nothing.
  char name[] = "/tmp/vlt-multiuser-XXXXXX";
  char* made = ::mkdtemp(name);  // mode 0700
  path_ = made != nullptr ? made : "";
}

PrivateDirectory::~PrivateDirectory() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

// Stops a request of the held operation before it reaches the inner manager; other operations
// pass. The mutex is dropped before the inner call, so requests can still overlap there.
int16_t GatedExecutor::Execute(uint32_t client, int16_t operation, uint8_t* position_block,
                               uint8_t* data, uint16_t* data_length, uint8_t* key,
                               uint8_t key_length, uint8_t key_number, int file) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (operation == held_) {
      ++waiting_;
      // waiting_ was raised under the mutex that Release() also takes, so a test that sees
      // waiting() rise and then releases cannot lose the wake-up.
      released_.wait(lock, [&] { return held_ != operation; });
      --waiting_;
    }
  }
  ++executed_;
  return inner_.Execute(client, operation, position_block, data, data_length, key, key_length,
                        key_number, file);
}

void GatedExecutor::CloseClient(uint32_t client) {
  // The inner manager goes first: a client listed in closed_clients() has already been closed
  // there.
  inner_.CloseClient(client);
  std::lock_guard<std::mutex> lock(mutex_);
  closed_.push_back(client);
}

void GatedExecutor::Hold(int16_t operation) {
  std::lock_guard<std::mutex> lock(mutex_);
  held_ = operation;
}

void GatedExecutor::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  held_ = -1;
  released_.notify_all();
}

std::vector<uint32_t> GatedExecutor::closed_clients() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

// The exit statuses 90 to 92 mean that the change of user failed, and 99 that the child did not
// exit normally, so `child` should return other values.
int AsOtherUser(uid_t uid, gid_t gid, bool keep_fs_root, const std::function<int()>& child) {
  pid_t pid = ::fork();
  if (pid == 0) {
    // Groups are changed first, while the process still has the root rights this needs.
    if (::setgroups(1, &gid) != 0 || ::setresgid(gid, gid, gid) != 0) _exit(90);
    if (keep_fs_root) {
      // The saved uid stays 0, which is what permits setfsuid(0) after root is given up.
      if (::setresuid(uid, uid, 0) != 0) _exit(91);
      ::setfsuid(0);
      // setfsuid reports no errors; a call with the invalid uid -1 changes nothing and returns the
      // current value.
      if (static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) != 0) _exit(92);
    } else if (::setresuid(uid, uid, uid) != 0) {
      _exit(91);
    }
    // _exit keeps the child from returning into the test runner or running its exit handlers.
    _exit(child());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

std::vector<uint8_t> ParameterBlock(int16_t operation, uint16_t data_length, uint8_t key_length,
                                    uint8_t key_number) {
  std::vector<uint8_t> bytes(kParameterBlockBytes, 0);
  // Qualified because this function hides the class of the same name.
  vorlent::ParameterBlock block(bytes.data());
  block.SetDataLength(data_length);
  block.SetWord(block_field::kOperation, static_cast<uint16_t>(operation));
  block.SetByte(block_field::kKeyLength, key_length);
  block.SetByte(block_field::kKeyNumber, key_number);
  block.SetWord(block_field::kInterface, kInterfaceIdentifier);
  return bytes;
}

RawClient::RawClient(const std::string& socket_path)
    : fd_(ConnectToServer(socket_path)),
      out_(wire::kMaxRequestBytes + 16),
      in_(wire::kMaxAnswerBytes) {}

RawClient::~RawClient() {
  if (fd_ >= 0) ::close(fd_);
}

// True means that an answer was decoded, even a rejection; callers look at answer().kind.
bool RawClient::Send(const Call& call) {
  std::vector<uint8_t> block = ParameterBlock(
      call.operation, static_cast<uint16_t>(call.data.size()), call.key_length, call.key_number);
  std::vector<uint8_t> key(call.key_length, 0);
  // A key longer than key_length is cut, while the open below uses the whole name.
  for (size_t i = 0; i < call.key.size() && i < key.size(); ++i) key[i] = call.key[i];
  size_t size = wire::EncodeRequest(process_id, block.data(), position, call.data.data(),
                                    key.data(), out_.data());
  bool open_here = call.file == kOpenHere && wire::IsOpen(call.operation);
  int file = open_here ? ::open(call.key.c_str(), O_RDONLY | O_CLOEXEC)
                       : (call.file == kOpenHere ? -1 : call.file);
  bool sent = SendMessage(fd_, out_.data(), size, file);
  // Only a descriptor opened here is closed; one passed in call.file stays the caller's.
  if (open_here && file >= 0) ::close(file);
  if (!sent || !Receive()) return false;
  // Other answers leave the position as it was, so the same call can be sent again.
  if (answer_.kind == wire::AnswerKind::kDone) {
    std::copy(answer_.position_block, answer_.position_block + kPositionBlockBytes, position);
  }
  if (answer_.kind != wire::AnswerKind::kRejected) process_id = answer_.process_id;
  return true;
}

// Skips the encoder, so malformed bytes go out unchanged; position and process_id are not updated.
bool RawClient::SendRaw(const std::vector<uint8_t>& bytes) {
  return SendMessage(fd_, bytes.data(), bytes.size()) && Receive();
}

bool RawClient::Receive() {
  long n = ReceiveMessage(fd_, in_.data(), in_.size(), 5000);
  // A length beyond the buffer counts as no answer, so decoding stays within in_.
  return n > 0 && static_cast<size_t>(n) <= in_.size() &&
         wire::DecodeAnswer(in_.data(), static_cast<size_t>(n), &answer_);
}

std::vector<uint8_t> RawClient::AnswerData() const {
  return std::vector<uint8_t>(answer_.data, answer_.data + answer_.data_length);
}

std::string RawClient::AnswerText() const {
  std::string text(reinterpret_cast<const char*>(answer_.data), answer_.data_length);
  // Without a zero byte, find gives npos and the whole text is returned.
  return text.substr(0, text.find('\0'));
}

}  // namespace vorlent::testing
