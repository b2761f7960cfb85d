// Start-up and residency control: the entry point when the program is started from the command
// line, and the callback the host calls when the program goes resident and when it is removed.
#pragma once

#include <cstdint>

namespace vorlent {

// Runs start-up over the bound PC and host and ends through DOS with the exit status, which it
// also returns.
int StartUp(int argc, const char* const* argv);

// Paragraphs from the segment prefix through the paragraph holding data-group offset E:
// selector 1 up to the end of static data S, 2 adds the heap, 3 adds the stack; else 0.
uint16_t ResidentSize(int16_t selector);

void ResidencyCallback(uint16_t flag);

}  // namespace vorlent
