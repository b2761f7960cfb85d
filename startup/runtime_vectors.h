// The interrupt vectors that the language runtime takes over for the program's lifetime.
//
// On the PC the runtime's start-up code runs before the entry point: it saves the vectors of
// divide error (00h) and of the overflow, print-screen/bound and invalid-opcode traps (04h,
// 05h, 06h) and points 00h at its own divide-error handler, so that a division by zero ends the
// program with a message instead of hanging the machine. Its exit code puts them back. A copy
// that stays resident never reaches that exit code, so the residency callback puts them back
// before the host frees the memory they would point into.
#pragma once

#include <cstdint>

namespace vorlent {

// Where the runtime's divide-error handler lies: at the start of the code, which follows the
// 256-byte segment prefix.
inline constexpr uint16_t kDivideHandlerOffset = 0x0000;
inline constexpr uint16_t kPrefixParagraphs = 0x10;

// Saves vectors 00h, 04h, 05h and 06h and takes over 00h. StartUp runs it first, standing in
// for the runtime's start-up code.
void TakeOverRuntimeVectors();
// Sets the four vectors back to the values that TakeOverRuntimeVectors saved.
void RestoreRuntimeVectors();

}  // namespace vorlent
