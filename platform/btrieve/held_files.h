// The files that the multi-user client has open for its caller: for each, the descriptor the
// client opened it with (kept until the caller closes it), the Open that opened it, the
// identity that the caller's position block carries, and the record manager that holds it now
// (the server, on which connection, or the client's in-process one) with the identity it gave.
// With these the client can open a file again elsewhere when its server goes away, and carry
// the caller's position over: the caller's block keeps the identity of its first Open, and
// each request reaches the file's present record manager with that manager's identity instead.
//
// Not thread-safe: the one client that owns a table uses it under its own lock. Fixed size, so
// that nothing is allocated while a request runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/btrieve/file_identity.h"
#include "platform/pc/parameter_block.h"

namespace vorlent::btrieve {

// Which open of which record manager a position block names (see position_block.h).
struct OpenIdentity {
  uint32_t slot = 0;
  uint64_t serial = 0;
  uint32_t client = 0;
  bool operator==(const OpenIdentity&) const = default;
};

// The identity that `block` names; false when it carries no tag (it names no open file).
bool ReadIdentity(const uint8_t* block, OpenIdentity* out);

// Writes into `out` the block `shown` as the record manager that knows the open as `backing`
// expects it: that identity, and the position of `shown`.
void BlockFor(const uint8_t* shown, const OpenIdentity& backing, uint8_t* out);
// Carries the position that a request left in `answered` (a block BlockFor made) back into the
// caller's `shown`, whose identity stays; a block that a Close emptied empties `shown` too.
void CarryPositionBack(const uint8_t* answered, uint8_t* shown);

class HeldFiles {
 public:
  static constexpr size_t kCapacity = 64;
  static constexpr size_t kMaxKeyBytes = 255;

  enum class Holder : uint8_t { kServer, kInProcess };

  struct File {
    int descriptor = -1;  // -1 while the entry is free
    // The Open's key buffer (the file's name) and key number (the open mode), to open the
    // file again through the descriptor.
    uint8_t key[kMaxKeyBytes] = {};
    uint8_t key_length = 0;
    uint8_t key_number = 0;
    OpenIdentity shown;  // what the caller's block names
    Holder holder = Holder::kServer;
    OpenIdentity held;        // what the holder named the open
    uint64_t connection = 0;  // for the server: the connection the file was opened on
    // The state of the file when it was opened. A position carried to another record manager
    // names a record by its number in that state; in another state it may name another record.
    FileIdentity opened_as;
  };

  HeldFiles() = default;
  HeldFiles(const HeldFiles&) = delete;
  HeldFiles& operator=(const HeldFiles&) = delete;
  // Closes every descriptor still held.
  ~HeldFiles();

  bool Full() const { return count_ == kCapacity; }
  // Takes `descriptor` over for the file that the caller's block `shown` now names; null, with
  // the descriptor left to the caller, when the table is full or the block names no open.
  File* Add(int descriptor, const uint8_t* key, uint8_t key_length, uint8_t key_number,
            const uint8_t* shown, Holder holder, uint64_t connection);
  // The file that the caller's `block` names, or null (a foreign, stale or empty block).
  File* Find(const uint8_t* block);
  // Whether `file` is no longer in the state it was opened in (written to, cut, or no longer
  // to be asked), so that a position carried elsewhere could name another record.
  static bool Changed(const File& file);
  // Forgets `file` and closes its descriptor.
  void Remove(File* file);
  void RemoveAll();

 private:
  std::array<File, kCapacity> files_;
  size_t count_ = 0;
};

}  // namespace vorlent::btrieve
