// The guard that keeps a mapped file which shrank from ending the process: a SIGBUS handler and
// the table of mappings it may repair. Only MappedFile uses it.
//
// The handler repairs a fault only in a registered mapping: it puts zeros from the faulting page
// to the mapping's end (the file is gone from there on) and sets the mapping's damage mark, then
// returns so that the read runs again and sees the zeros. Every other SIGBUS goes on to the
// disposition that was in place before the guard (a handler, or the default action), so a fault
// that is not a mapped file's still ends the process as it would have, after that handler ran.
//
// Thread safety: every function may be called from any thread, concurrently with the handler
// running on another.
#pragma once

#include <atomic>
#include <cstddef>

namespace vorlent::btrieve {

class BusErrorGuard {
 public:
  // Installs the handler, once per process; true when it is in place.
  static bool Install();
  // Registers a mapping of whole pages; its slot, or -1 when the table is full.
  static int Register(const void* start, size_t length, std::atomic<bool>* damaged);
  // Removes the mapping in `slot` from the table; from its return on the handler never takes a
  // fault for this mapping's, so the pages may be unmapped and their addresses used again.
  static void Unregister(int slot);
};

}  // namespace vorlent::btrieve
