// Reading video memory in tests: a row as text (code page 437 bytes) and as attributes.
#pragma once

#include <string>

#include "platform/pc/simulated_pc.h"

namespace vorlent::testing {

// Characters of `row`, columns `first` to `last` inclusive, page 0 of the displayed memory.
std::string RowText(const SimulatedPc& pc, int row, int first = 0, int last = 79);
// Attributes of the same cells, one byte per cell.
std::string RowAttributes(const SimulatedPc& pc, int row, int first = 0, int last = 79);
// Attribute of one cell.
int CellAttribute(const SimulatedPc& pc, int row, int column);
int CellChar(const SimulatedPc& pc, int row, int column);
// Fills the whole displayed page 0 with a recognisable pattern (every cell different).
void FillScreenWithPattern(SimulatedPc& pc);
// The whole displayed page 0 as cells, for before/after comparisons.
std::string ScreenSnapshot(const SimulatedPc& pc);

}  // namespace vorlent::testing
