// The simulated PC that hands its key script over one key at a time (see stepping_pc.h).
#include "tests/support/stepping_pc.h"

namespace vorlent::testing {

void SteppingPc::Script(const int* keys, int count) {
  count_ = 0;
  next_ = 0;
  for (int i = 0; i < count && count_ < static_cast<int>(script_.size()); ++i) {
    script_[count_++] = keys[i];
  }
}

void SteppingPc::Interrupt(uint8_t number, Registers& regs) {
  // DOS input status with nothing queued: the program waits for its next key.
  if (number == 0x21 && regs.ah() == 0x0B && keys_pending() == 0 && next_ <= count_) {
    if (on_wait) on_wait();
    if (next_ < count_) PushKey(script_[next_]);
    ++next_;
  }
  SimulatedPc::Interrupt(number, regs);
}

}  // namespace vorlent::testing
