// The recording TsrHost of the tests (see fake_host.h).
#include "tests/support/fake_host.h"

#include <cstring>

namespace vorlent::testing {

FakeHost::FakeHost() {
  // This capacity is also the limit of the log: Record skips calls beyond it instead of letting
  // the vector grow.
  calls.reserve(4096);
}

void FakeHost::Record(const char* operation, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  // Operation names are short enough for the string's own buffer: no allocation.
  if (calls.size() < calls.capacity()) calls.push_back(Call{operation, a, b, c, d, {}});
}

std::vector<std::string> FakeHost::Operations() const {
  std::vector<std::string> out;
  for (const Call& c : calls) out.push_back(c.operation);
  return out;
}

void FakeHost::SetStacks(uint16_t popup_stack_top, uint16_t background_stack_top) {
  Record("SetStacks", popup_stack_top, background_stack_top);
}

// Exactly eight characters are copied, with no search for a NUL, so the identifier must have that
// many readable and its trailing blanks are kept.
uint16_t FakeHost::CheckResident(const char* identifier, uint16_t* id_word) {
  Record("CheckResident");
  calls.back().text.assign(identifier, 8);
  *id_word = resident_id_answer;
  return check_resident_answer;
}

uint16_t FakeHost::CheckHotKey(uint8_t scan_code) {
  Record("CheckHotKey", scan_code);
  return check_hot_key_answer;
}

uint16_t FakeHost::GoResident(uint8_t scan_code, uint8_t shift_mask, uint16_t flags,
                              uint16_t paragraphs) {
  Record("GoResident", scan_code, shift_mask, flags, paragraphs);
  // A non-zero answer stands for a refusal: the call is in the log, but the residency callback
  // does not run.
  if (go_resident_answer != 0) return go_resident_answer;
  // The callback runs inside GoResident, so its effects are complete when the caller gets the 0.
  if (callbacks.residency_callback) callbacks.residency_callback(0);
  return 0;
}

uint16_t FakeHost::Release(uint16_t id) {
  Record("Release", id);
  ++release_count;
  last_release_id = id;
  return 0;
}

uint16_t FakeHost::Restart(uint8_t id_low) {
  Record("Restart", id_low);
  return 0;
}

uint16_t FakeHost::StuffKeyboard(uint16_t id, const char* text, int16_t length, uint16_t flags) {
  // Logs the length as it was passed, before the clamp below.
  Record("StuffKeyboard", id, static_cast<uint32_t>(length), flags);
  ++stuff_count;
  last_stuff_id = id;
  last_stuff_flags = flags;
  // The copy is held within the 512-byte buffer: a length of -1 stores nothing and 600 stores the
  // first 512 characters.
  last_stuffed_length = length < 0 ? 0 : (length > 512 ? 512 : length);
  std::memcpy(last_stuffed.data(), text, static_cast<size_t>(last_stuffed_length));
  return stuff_answer;
}

}  // namespace vorlent::testing
