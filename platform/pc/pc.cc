// The one PC that Vorlent's code talks to.
#include "platform/pc/pc.h"

#include <cstdlib>

namespace vorlent {
namespace {
Pc* bound_pc = nullptr;
}  // namespace

Pc& ThePc() {
  if (bound_pc == nullptr) std::abort();  // a program or test forgot BindPc
  return *bound_pc;
}

void BindPc(Pc& pc) {
  bound_pc = &pc;
}

}  // namespace vorlent
