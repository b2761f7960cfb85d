// A recording TsrHost for tests: answers as configured, records every call with its arguments,
// and on GoResident calls the residency callback with 0 as the real host does.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "popup/tsr_host.h"

namespace vorlent::testing {

class FakeHost : public TsrHost {
 public:
  struct Call {
    std::string operation;  // "SetStacks", "CheckResident", ...
    uint32_t a = 0, b = 0, c = 0, d = 0;
    std::string text;  // identifier or stuffed text
  };

  FakeHost();

  // Answers.
  uint16_t check_resident_answer = 0;
  uint16_t resident_id_answer = 0x0001;  // written to *id_word
  uint16_t check_hot_key_answer = 0;
  uint16_t go_resident_answer = 0;
  uint16_t stuff_answer = 0;

  // What happened; `calls` is reserved up front so that recording never allocates during an
  // activation (stuffed texts are kept in the fixed buffer below).
  std::vector<Call> calls;
  int stuff_count = 0;
  std::array<char, 512> last_stuffed{};
  int last_stuffed_length = 0;
  uint16_t last_stuff_flags = 0;
  uint16_t last_stuff_id = 0;
  int release_count = 0;
  uint16_t last_release_id = 0;

  std::vector<std::string> Operations() const;
  std::string LastStuffed() const { return std::string(last_stuffed.data(), last_stuffed_length); }

  void SetStacks(uint16_t popup_stack_top, uint16_t background_stack_top) override;
  uint16_t CheckResident(const char* identifier, uint16_t* id_word) override;
  uint16_t CheckHotKey(uint8_t scan_code) override;
  uint16_t GoResident(uint8_t scan_code, uint8_t shift_mask, uint16_t flags,
                      uint16_t paragraphs) override;
  uint16_t Release(uint16_t id) override;
  uint16_t Restart(uint8_t id_low) override;
  uint16_t StuffKeyboard(uint16_t id, const char* text, int16_t length, uint16_t flags) override;

 private:
  void Record(const char* operation, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0,
              uint32_t d = 0);
};

}  // namespace vorlent::testing
