// What the multi-user tests share: a private temporary directory for the socket, a record
// manager that can be held in the middle of a request, a raw client speaking the wire protocol,
// and polling with a deadline instead of sleeping.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/btrieve/server.h"
#include "platform/btrieve/server_protocol.h"

namespace vorlent::testing {

// Polls `done` until it holds or five seconds have passed.
bool Eventually(const std::function<bool()>& done);

// A directory of mode 0700 under /tmp, removed with everything in it at the end.
class PrivateDirectory {
 public:
  PrivateDirectory();
  ~PrivateDirectory();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Wraps a record manager; while `hold` is set for an operation, requests of it wait in the
// middle until Release(). Counts what was carried out.
class GatedExecutor : public RequestExecutor {
 public:
  explicit GatedExecutor(RequestExecutor& inner) : inner_(inner) {}
  int16_t Execute(uint32_t client, int16_t operation, uint8_t* position_block, uint8_t* data,
                  uint16_t* data_length, uint8_t* key, uint8_t key_length, uint8_t key_number,
                  int file) override;
  void CloseClient(uint32_t client) override;

  void Hold(int16_t operation);
  void Release();
  // Requests waiting in the middle now.
  int waiting() const { return waiting_; }
  int executed() const { return executed_; }
  std::vector<uint32_t> closed_clients() const;

 private:
  RequestExecutor& inner_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  int16_t held_ = -1;
  std::atomic<int> waiting_{0};
  std::atomic<int> executed_{0};
  std::vector<uint32_t> closed_;
};

// A client that speaks the wire protocol directly.
class RawClient {
 public:
  explicit RawClient(const std::string& socket_path);
  ~RawClient();
  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // One request; the answer is decoded into answer(). False when no answer came.
  struct Call {
    int16_t operation = 0;
    std::vector<uint8_t> data;  // sent; its size is the data length
    std::string key;            // sent, padded with zeros to key_length
    uint8_t key_length = 255;
    uint8_t key_number = 0;
    // The descriptor sent along: kOpenHere sends, with an Open, the file its key names, opened
    // here as the real client does (none with other requests, or when that open fails); -1
    // none; else this one.
    int file = kOpenHere;
  };
  static constexpr int kOpenHere = -2;
  bool Send(const Call& call);
  // Sends raw bytes and reads the answer.
  bool SendRaw(const std::vector<uint8_t>& bytes);
  // Reads the answer to a request sent by other means.
  bool Receive();
  const wire::Answer& answer() const { return answer_; }
  std::vector<uint8_t> AnswerData() const;
  // The returned data up to its first zero byte: a record's name.
  std::string AnswerText() const;
  // The position block kept from the last done answer (sent with the next request).
  uint8_t position[kPositionBlockBytes] = {};
  uint16_t process_id = 0;

 private:
  int fd_ = -1;
  std::vector<uint8_t> out_, in_;
  wire::Answer answer_;
};

// Runs `child` in a forked process that has given up root for `uid` (and `gid` with its
// groups), and returns its exit status. The file-system uid stays root when `keep_fs_root`, so
// the child reaches a socket in root's private directory and only the credential check of the
// server can turn it away.
int AsOtherUser(uid_t uid, gid_t gid, bool keep_fs_root, const std::function<int()>& child);

// The parameter block a caller would build for `call` (pointers left zero).
std::vector<uint8_t> ParameterBlock(int16_t operation, uint16_t data_length, uint8_t key_length,
                                    uint8_t key_number);

}  // namespace vorlent::testing
