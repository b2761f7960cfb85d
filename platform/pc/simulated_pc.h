// The simulated PC of the tests: a PcMachine whose keyboard is a scripted queue, whose standard
// output is captured, whose clock is virtual (a pause returns at once and is counted with its
// length) and which logs every interrupt with its registers on entry.
//
// Nothing here allocates after construction, so a test can count heap allocations across a
// whole activation.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/pc/machine.h"

namespace vorlent {

class SimulatedPc : public PcMachine {
 public:
  struct InterruptRecord {
    uint8_t number;
    Registers in;
  };

  explicit SimulatedPc(Adapter adapter = Adapter::kVga);

  // Runs the interrupt and records it (number and registers on entry).
  void Interrupt(uint8_t number, Registers& regs) override;

  // --- Keyboard script ---------------------------------------------------------------
  // Queues one KeyCode: 1..255 an ordinary key, 256 + scan code an extended key.
  void PushKey(int key_code);
  void PushKeys(std::initializer_list<int> key_codes);
  void PushText(std::string_view text);
  int keys_pending() const { return key_count_; }
  // Set when a program waited for a key that the script did not hold. The PC then answers Esc
  // (again and again) so that modal loops unwind instead of hanging the test.
  bool starved() const { return starved_; }

  // --- Captured output and termination ------------------------------------------------
  std::string_view standard_output() const { return {output_.data(), output_length_}; }
  void ClearOutput() { output_length_ = 0; }
  bool terminated() const { return exit_status_ >= 0; }
  int exit_status() const { return exit_status_; }

  // --- Virtual clock -----------------------------------------------------------------
  long long clock_ms() const { return clock_ms_; }
  int pause_count() const { return pause_count_; }
  // Length of pause i (0-based) since the last ClearPauses, for the first 4096.
  int pause_length(int i) const { return i < static_cast<int>(pauses_.size()) ? pauses_[i] : 0; }
  void ClearPauses() { pause_count_ = 0; }

  // --- Interrupt log -----------------------------------------------------------------
  int interrupt_count() const { return log_count_; }
  const InterruptRecord& interrupt(int i) const { return log_[i % log_.size()]; }
  // Interrupts of `number` (and AH `ah` when it is 0..255) since the last ClearLog.
  int CountInterrupts(uint8_t number, int ah = -1) const;
  void ClearLog() { log_count_ = 0; }

 protected:
  bool KeyReady() override;
  uint8_t TakeKeyByte() override;
  void StandardOutputByte(uint8_t c) override;
  void Terminate(int status) override { exit_status_ = status; }
  void WaitMilliseconds(int milliseconds) override;

 private:
  static constexpr int kStarvedPollLimit = 100000;

  std::array<uint8_t, 8192> keys_{};
  int key_head_ = 0;
  int key_count_ = 0;
  int empty_polls_ = 0;
  bool starved_ = false;

  std::array<char, 65536> output_{};
  size_t output_length_ = 0;
  int exit_status_ = -1;

  long long clock_ms_ = 0;
  int pause_count_ = 0;
  std::array<int, 4096> pauses_{};

  std::array<InterruptRecord, 16384> log_{};
  int log_count_ = 0;
};

}  // namespace vorlent
