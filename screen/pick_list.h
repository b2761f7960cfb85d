// A framed, centred list of up to ten entries to choose one from with the cursor keys.
#pragma once

#include <cstdint>

namespace vorlent {

// Shows entries 0..last_index (at most ten) under `title`; returns the index chosen with Enter,
// or -1 after Esc. The screen under the list and its shadow is restored in both cases.
int PickList(const char* const* entries, const char* title, int last_index, int columns,
             int entry_width);

}  // namespace vorlent
