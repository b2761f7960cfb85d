// The multi-user client's table of open files, and the translation of a caller's position
// block to the identity that the file's present record manager gave it.
#include "platform/btrieve/held_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/btrieve/position_block.h"

namespace vorlent::btrieve {

// An entry of the table is in use exactly while its descriptor is not negative, and count_ follows
// that. For a request, Find matches the identity in the caller's block against the entries,
// BlockFor swaps in the holder's identity, and CarryPositionBack returns only the position, so the
// next Find still matches.
bool ReadIdentity(const uint8_t* block, OpenIdentity* out) {
  PositionBlock pb;
  if (!PositionBlock::Read(block, &pb)) return false;
  *out = {pb.slot, pb.serial, pb.client};
  return true;
}

void BlockFor(const uint8_t* shown, const OpenIdentity& backing, uint8_t* out) {
  PositionBlock pb;
  PositionBlock::Read(shown, &pb);  // an untagged block keeps no position: none to carry
  pb.slot = backing.slot;
  pb.serial = backing.serial;
  pb.client = backing.client;
  pb.Write(out);
}

void CarryPositionBack(const uint8_t* answered, uint8_t* shown) {
  PositionBlock pb;
  if (PositionBlock::Read(answered, &pb)) {
    pb.WritePosition(shown);
  } else {
    std::memset(shown, 0, kPositionBlockBytes);
  }
}

HeldFiles::~HeldFiles() {
  RemoveAll();
}

HeldFiles::File* HeldFiles::Add(int descriptor, const uint8_t* key, uint8_t key_length,
                                uint8_t key_number, const uint8_t* shown, Holder holder,
                                uint64_t connection) {
  OpenIdentity identity;
  struct stat st;
  if (Full() || descriptor < 0 || !ReadIdentity(shown, &identity) || fstat(descriptor, &st) != 0) {
    return nullptr;
  }
  // The search cannot come back empty: Full() was false, so fewer than 64 entries have a
  // descriptor.
  auto free =
      std::find_if(files_.begin(), files_.end(), [](const File& f) { return f.descriptor < 0; });
  File& f = *free;
  f.descriptor = descriptor;
  // A uint8_t length is at most 255, which is kMaxKeyBytes, so the copy fits.
  std::memcpy(f.key, key, key_length);
  f.key_length = key_length;
  f.key_number = key_number;
  f.shown = identity;
  f.holder = holder;
  f.held = identity;
  f.connection = connection;
  f.opened_as = IdentityOf(st);
  ++count_;
  return &f;
}

bool HeldFiles::Changed(const File& file) {
  struct stat st;
  // A failed fstat counts as a change, so a doubtful position is not carried over.
  return fstat(file.descriptor, &st) != 0 || !(IdentityOf(st) == file.opened_as);
}

HeldFiles::File* HeldFiles::Find(const uint8_t* block) {
  OpenIdentity identity;
  if (count_ == 0 || !ReadIdentity(block, &identity)) return nullptr;
  for (File& f : files_) {
    // A free entry's identity is all zeros; without the descriptor test, a block naming 0, 0, 0
    // would match it.
    if (f.descriptor >= 0 && f.shown == identity) return &f;
  }
  return nullptr;
}

void HeldFiles::Remove(File* file) {
  // Lets RemoveAll pass free entries too; otherwise count_, being unsigned, would wrap below zero.
  if (file == nullptr || file->descriptor < 0) return;
  ::close(file->descriptor);
  *file = File{};
  --count_;
}

void HeldFiles::RemoveAll() {
  for (File& f : files_) Remove(&f);
}

}  // namespace vorlent::btrieve
