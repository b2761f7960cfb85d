// A simulated PC bound as ThePc() with a fresh VideoState (see bound_pc.h).
#include "tests/support/bound_pc.h"

#include "screen/video.h"
#include "tests/support/vorlent_state.h"

namespace vorlent::testing {

BoundPc::BoundPc(Adapter adapter, int mode, int rows)
    : pc_(std::make_unique<SimulatedPc>(adapter)) {
  if (mode < 0) mode = adapter == Adapter::kMonochrome ? 7 : 3;
  pc_->SetVideoMode(mode, rows);
  pc_->ClearLog();
  BindPc(*pc_);
  ResetVorlentState();
}

void BoundPc::PrepareDisplay() {
  SelectVideoMemory();
  ReadVideoMode();
  PrepareScreen();
}

}  // namespace vorlent::testing
