// A simulated PC that hands a script of keys to the program one at a time: each key only when
// the program asks for one and none is pending, after `on_wait` has looked at the machine. A
// test thus sees the screen and the state between any two keys of a modal loop. After the
// last key `on_wait` runs once more; then the PC answers Esc, as every SimulatedPc does when
// its keys run out.
#pragma once

#include <array>
#include <functional>
#include <initializer_list>

#include "platform/pc/simulated_pc.h"

namespace vorlent::testing {

class SteppingPc : public SimulatedPc {
 public:
  using SimulatedPc::SimulatedPc;

  void Script(std::initializer_list<int> keys) {
    Script(keys.begin(), static_cast<int>(keys.size()));
  }
  void Script(const int* keys, int count);
  void Interrupt(uint8_t number, Registers& regs) override;

  // Runs before each scripted key and once after the last; set before the program runs.
  std::function<void()> on_wait;
  // How many scripted keys have been handed over.
  int keys_given() const { return next_ < count_ ? next_ : count_; }

 private:
  std::array<int, 4096> script_{};
  int count_ = 0;
  int next_ = 0;
};

}  // namespace vorlent::testing
