// Fuzzes the Btrieve file reader with arbitrary file images: every image must be read or
// refused with a status, without a crash, a hang or a sanitizer report; an image that is read
// must give records that every Get can copy out and indexes that every search can walk.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/btrieve/data_file.h"
#include "platform/btrieve/key_index.h"
#include "platform/btrieve/run_length.h"
#include "platform/btrieve/status.h"

using namespace vorlent::btrieve;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DataFile file;
  int16_t s = ReadDataFile(Bytes(data, size), &file);
  if (s != status::kSuccess) {
    if (file.note.empty()) abort();  // every refusal says why
    return 0;
  }
  std::vector<uint8_t> record;
  for (size_t i = 0; i < file.RecordCount(); ++i) {
    // A record the read accepted reads again at Get.
    if (file.Record(i, &record) != status::kSuccess) abort();
    // A compressed record holds its keys, whatever record length the control record states;
    // any other record its fixed part at least.
    if (file.layout.compressed ? record.size() < file.layout.KeyExtent()
                               : record.size() < file.layout.recordLength) {
      abort();
    }
    if (file.FindAddress(file.Address(i)) != static_cast<long>(i)) abort();
  }
  for (size_t k = 0; k < file.layout.keys.size(); ++k) {
    KeyIndex index(file, static_cast<int>(k));
    const KeyOrder& order = index.order();
    uint8_t wanted[512];
    uint8_t value[256] = {};
    std::memcpy(value, data, size < sizeof value ? size : sizeof value);
    order.FromValue(value, wanted);
    size_t lower = index.LowerBound(wanted), upper = index.UpperBound(wanted);
    if (lower > upper || upper > index.size()) abort();
    // The same index over its stored form searches alike.
    auto stored =
        KeyIndex::Over(file, static_cast<int>(k), index.Entries(), index.Ranks(), index.Samples());
    if (!stored || stored->LowerBound(wanted) != lower || stored->UpperBound(wanted) != upper) {
      abort();
    }
    for (size_t rank = 0; rank < index.size(); ++rank) {
      uint32_t record = index.RecordAt(rank);
      if (record >= file.RecordCount()) abort();
      // A record's place is found from its key, as Get Direct finds it.
      static uint8_t decoded[kMaxDecodedRecord];
      uint8_t ordered[512];
      const uint8_t* part = file.KeyPart(record, decoded);
      if (part == nullptr) abort();
      order.FromRecord(part, ordered);
      if (index.RankOf(record, ordered) != rank) abort();
      if (rank > 0 &&
          std::memcmp(index.OrderedKeyAt(rank - 1), index.OrderedKeyAt(rank), order.width()) > 0) {
        abort();
      }
    }
  }
  return 0;
}
