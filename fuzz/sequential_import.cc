// Fuzzes the sequential import with arbitrary input: every input must load or be refused with a
// message naming the record, and the records loaded, written again in the sequential format,
// must load back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/btrieve/record_list.h"
#include "tools/butil/sequential_file.h"

using vorlent::btrieve::RecordList;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  RecordList records;
  std::string error;
  if (!vorlent::butil::ParseSequential(text, &records, &error)) {
    if (error.rfind("record ", 0) != 0) abort();
    return 0;
  }
  std::string again;
  for (size_t i = 0; i < records.size(); ++i)
    vorlent::butil::AppendSequential(records.view(i), &again);
  RecordList back;
  if (!vorlent::butil::ParseSequential(again, &back, &error) || back.size() != records.size()) {
    abort();
  }
  for (size_t i = 0; i < records.size(); ++i) {
    if (back.view(i) != records.view(i)) abort();
  }
  return 0;
}
