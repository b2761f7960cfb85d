// The single-user transport: the record manager answering interrupt 7Bh in the program's own
// process, as a resident record manager would. Its vector's offset is 0033h while loaded.
#pragma once

#include "platform/pc/machine.h"

namespace vorlent {

// The segment that the interrupt 7Bh vector names while the record manager is loaded.
inline constexpr uint16_t kSingleUserRecordManagerSegment = 0xC800;

// Installs the record manager on interrupt 7Bh of `pc`. Each call with DS:DX at a 28-byte
// parameter block carries out one request: every far pointer of the block is resolved through
// the PC's segment map with the length it needs; a pointer or length that leaves its segment
// answers status 1 without touching any other buffer. The status word and the block's data
// length are written back. Loading again replaces the handler; open files of an earlier load
// stay open (their position blocks give status 3 to the new one).
void LoadSingleUserRecordManager(PcMachine& pc);

}  // namespace vorlent
