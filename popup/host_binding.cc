// The one resident-program host that Vorlent's code talks to.
#include <cstdlib>

#include "popup/tsr_host.h"

namespace vorlent {

namespace {

struct HostBindingState {
  TsrHost* host = nullptr;
};
HostBindingState hostBinding;

}  // namespace

TsrHost& TheHost() {
  if (hostBinding.host == nullptr) std::abort();  // a program or test forgot BindHost
  return *hostBinding.host;
}

void BindHost(TsrHost& host) {
  hostBinding.host = &host;
}

}  // namespace vorlent
