// Fuzzes the configuration file's reader with arbitrary file contents: every input must be read
// without a crash, a hang or a sanitizer report; every message is one line starting with the
// file's name and a line number; a chosen hot key has a name the banner can hold, and its forms
// fit the filter's table; and a key taken out by a filter of that key reads no further than
// the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/hot_key_filter.h"
#include "platform/host/user_settings.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  vorlent::UserSettings settings;
  std::string errors;
  vorlent::ParseUserSettings(text, size, "vorlent.conf", &settings, &errors);

  size_t start = 0;
  while (start < errors.size()) {
    size_t end = errors.find('\n', start);
    Check(end != std::string::npos);
    Check(errors.compare(start, 13, "vorlent.conf:") == 0);
    Check(errors[start + 13] >= '1' && errors[start + 13] <= '9');
    for (size_t i = start; i < end; ++i) {
      unsigned char c = static_cast<unsigned char>(errors[i]);
      Check(c >= 0x20 && c < 0x7F);  // nothing of the file reaches the terminal as a command
    }
    start = end + 1;
  }

  const char* name = settings.choices.hotKeyName;
  Check((name == nullptr) == (settings.hot_key.kind == vorlent::HotKey::Kind::kDescribed));
  if (name != nullptr) Check(std::strlen(name) > 0 && std::strlen(name) <= 18);

  // The same input as keys, through a filter of the key it chose.
  vorlent::HotKeyFilter filter;
  filter.Choose(settings.hot_key, nullptr);
  std::string out;
  vorlent::HotKeyFilter::Seen seen = filter.Filter(text, size, true, out);
  Check(seen.read <= size);
  Check(out.size() <= size);
  return 0;
}
