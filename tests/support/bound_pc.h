// A simulated PC bound as ThePc(), with a fresh VideoState, for the tests of the screen toolkit
// and of the activation. The PC lives on the heap: its memories are large.
#pragma once

#include <memory>

#include "platform/pc/simulated_pc.h"

namespace vorlent::testing {

class BoundPc {
 public:
  // The adapter in `mode` (-1: its usual text mode) with `rows` text rows.
  explicit BoundPc(Adapter adapter = Adapter::kVga, int mode = -1, int rows = 25);
  SimulatedPc& operator*() { return *pc_; }
  SimulatedPc* operator->() { return pc_.get(); }
  SimulatedPc& pc() { return *pc_; }

  // What every window does before it draws: find the video memory, read the mode, prepare the
  // console.
  void PrepareDisplay();

 private:
  std::unique_ptr<SimulatedPc> pc_;
};

}  // namespace vorlent::testing
