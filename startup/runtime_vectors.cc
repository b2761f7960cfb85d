// The runtime's vectors: saved and taken over at start, put back at the end (see
// runtime_vectors.h). Vectors are read and set through DOS functions 35h and 25h.
#include "startup/runtime_vectors.h"

#include "platform/pc/pc.h"

namespace vorlent {
namespace {

constexpr uint8_t kRuntimeVectors[] = {0x00, 0x04, 0x05, 0x06};

struct RuntimeVectorsState {
  FarPointer saved[sizeof kRuntimeVectors];
};
RuntimeVectorsState runtimeVectors;

FarPointer GetVector(uint8_t number) {
  Registers regs;
  regs.ax = static_cast<uint16_t>(0x3500 | number);
  ThePc().Interrupt(0x21, regs);
  return {regs.bx, regs.es};
}

void SetVector(uint8_t number, FarPointer to) {
  Registers regs;
  regs.ax = static_cast<uint16_t>(0x2500 | number);
  regs.ds = to.segment;
  regs.dx = to.offset;
  ThePc().Interrupt(0x21, regs);
}

}  // namespace

void TakeOverRuntimeVectors() {
  for (size_t i = 0; i < sizeof kRuntimeVectors; ++i) {
    runtimeVectors.saved[i] = GetVector(kRuntimeVectors[i]);
  }
  uint16_t code_segment = static_cast<uint16_t>(ThePc().Layout().pspSegment + kPrefixParagraphs);
  SetVector(0x00, {kDivideHandlerOffset, code_segment});
}

void RestoreRuntimeVectors() {
  for (size_t i = 0; i < sizeof kRuntimeVectors; ++i) {
    SetVector(kRuntimeVectors[i], runtimeVectors.saved[i]);
  }
}

}  // namespace vorlent
