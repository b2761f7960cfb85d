// The tests' PC: scripted keys, captured output, a virtual clock and an interrupt log.
#include "platform/pc/simulated_pc.h"

namespace vorlent {

// Replaces the keyboard, output and clock of PcMachine with fixed arrays that a test fills and
// reads. PushKey queues bytes that KeyReady and TakeKeyByte hand out. Interrupt logs the registers
// before PcMachine changes them.
SimulatedPc::SimulatedPc(Adapter adapter) : PcMachine(adapter) {}

void SimulatedPc::Interrupt(uint8_t number, Registers& regs) {
  log_[log_count_ % log_.size()] = {number, regs};
  ++log_count_;
  PcMachine::Interrupt(number, regs);
}

int SimulatedPc::CountInterrupts(uint8_t number, int ah) const {
  int n = 0;
  // The ring keeps the newest 16384 records: after 16390 interrupts, counting starts at 6, and
  // slots 0 to 5 hold the latest.
  int first =
      log_count_ > static_cast<int>(log_.size()) ? log_count_ - static_cast<int>(log_.size()) : 0;
  for (int i = first; i < log_count_; ++i) {
    const InterruptRecord& r = log_[i % log_.size()];
    if (r.number == number && (ah < 0 || r.in.ah() == ah)) ++n;
  }
  return n;
}

void SimulatedPc::PushKey(int key_code) {
  auto push = [this](uint8_t b) {
    if (key_count_ >= static_cast<int>(keys_.size())) return;
    keys_[(key_head_ + key_count_) % keys_.size()] = b;
    ++key_count_;
  };
  // An extended key takes two bytes, as DOS delivers it: 256 + 59 queues 0, then 59.
  if (key_code >= 256) {
    push(0);
    push(static_cast<uint8_t>(key_code - 256));
  } else {
    push(static_cast<uint8_t>(key_code));
  }
}

void SimulatedPc::PushKeys(std::initializer_list<int> key_codes) {
  for (int k : key_codes) PushKey(k);
}

void SimulatedPc::PushText(std::string_view text) {
  for (char c : text) PushKey(static_cast<uint8_t>(c));
}

bool SimulatedPc::KeyReady() {
  if (key_count_ > 0) {
    empty_polls_ = 0;
    return true;
  }
  // A queued key restarts the count, but once starved_ is set, an empty queue answers at once.
  if (starved_ || ++empty_polls_ >= kStarvedPollLimit) {
    starved_ = true;
    return true;  // answered with Esc by TakeKeyByte
  }
  return false;
}

uint8_t SimulatedPc::TakeKeyByte() {
  if (key_count_ == 0) {
    starved_ = true;
    return 27;
  }
  uint8_t b = keys_[key_head_];
  key_head_ = (key_head_ + 1) % static_cast<int>(keys_.size());
  --key_count_;
  return b;
}

void SimulatedPc::StandardOutputByte(uint8_t c) {
  if (output_length_ < output_.size()) output_[output_length_++] = static_cast<char>(c);
}

void SimulatedPc::WaitMilliseconds(int milliseconds) {
  // Past 4096 pauses the length is dropped, while count and clock still advance.
  if (pause_count_ < static_cast<int>(pauses_.size())) pauses_[pause_count_] = milliseconds;
  ++pause_count_;
  clock_ms_ += milliseconds;
}

}  // namespace vorlent
