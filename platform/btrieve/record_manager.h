// The record manager: carries out Btrieve requests on real Btrieve data files, read-only.
//
// One entry, Execute, takes a request as the parameter block describes it (operation, the
// caller's 128-byte position block, data buffer and length, key buffer and length, key number)
// plus the id of the client that sends it (0 for the single-user transport), and answers with
// a Btrieve status. Everything about an open file lives in the caller's position block; the
// manager checks it on every call. A block that names no open file, a closed one, or a file
// that another client opened gives status 3.
//
// Thread safety: Execute and CloseClient may be called from several threads at once, on the
// same manager, for different clients. Requests on one position block must not overlap (the
// block is the caller's memory). Indexes live in an IndexCache shared by every manager of the
// process unless another cache is given, so files stay indexed across clients and managers.
//
// Files are never written: every operation that would change a file answers status 46.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/btrieve/status.h"
#include "platform/pc/parameter_block.h"

namespace vorlent::btrieve {

class IndexCache;
class OpenFileTable;

// Position blocks are kPositionBlockBytes long (platform/pc/parameter_block.h).

// One request. Buffers are the caller's; the manager reads and writes only inside them.
struct Request {
  int operation = 0;                 // Btrieve operation code, lock biases (+100..+400) allowed
  uint8_t* positionBlock = nullptr;  // kPositionBlockBytes
  uint8_t* dataBuffer = nullptr;     // *dataLength bytes
  uint16_t* dataLength = nullptr;    // in: bytes available; out: bytes returned
  uint8_t* keyBuffer = nullptr;      // keyBufferLength bytes; Open: the file's path
  uint8_t keyBufferLength = 0;
  int8_t keyNumber = 0;  // key of reference; for Open the open mode (ignored: always read-only)
  uint32_t clientId = 0;
  // Open: the file, already opened by the client (see OpenForReading), read through this
  // descriptor instead of the key buffer's path; -1 for none. It stays the caller's.
  int fileDescriptor = -1;
};

// Where an Open finds its file.
enum class FileAccess {
  kPaths,            // the path in the key buffer, opened with this process's rights
  kDescriptorsOnly,  // only a descriptor the client passed; an Open without one answers 12
};

// The longest path an Open's key buffer can hold, and its terminating zero.
inline constexpr size_t kFileNameBytes = 256;
// The path an Open's key buffer names: its bytes up to the first zero, trailing blanks cut.
// False (the Open answers 11) when the buffer holds no zero.
bool OpenedFileName(const uint8_t* key, uint8_t key_length, char (&name)[kFileNameBytes]);

class RecordManager {
 public:
  // `cache` may be null: the process-wide cache is used.
  explicit RecordManager(IndexCache* cache = nullptr, FileAccess access = FileAccess::kPaths);
  ~RecordManager();
  RecordManager(const RecordManager&) = delete;
  RecordManager& operator=(const RecordManager&) = delete;

  // Carries out one request; returns its status, 0 for success.
  int16_t Execute(const Request& request);
  int16_t Execute(int operation, uint8_t* position_block, uint8_t* data_buffer,
                  uint16_t* data_length, uint8_t* key_buffer, uint8_t key_buffer_length,
                  int8_t key_number, uint32_t client_id, int file_descriptor = -1);

  // Closes every file that `client_id` has open (the client went away). Their position
  // blocks give status 3 from then on.
  void CloseClient(uint32_t client_id);

  // Files open, over all clients.
  int OpenFileCount() const;

  // Why the latest Open of `client_id` was refused, or what it noticed about the file (a
  // record count that differs from the control record's); empty when there was nothing.
  std::string LastOpenNote(uint32_t client_id) const;

 private:
  IndexCache& cache_;
  FileAccess access_;
  std::unique_ptr<OpenFileTable> files_;
};

}  // namespace vorlent::btrieve
