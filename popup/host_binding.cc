// The one resident-program host that Vorlent's code talks to, and the id it gave this copy.
#include <cstdlib>

#include "popup/tsr_host.h"

namespace vorlent {

uint16_t ResidentId = 0;

namespace {
TsrHost* bound_host = nullptr;
}  // namespace

TsrHost& TheHost() {
  if (bound_host == nullptr) std::abort();  // a program or test forgot BindHost
  return *bound_host;
}

void BindHost(TsrHost& host) {
  bound_host = &host;
}

}  // namespace vorlent
