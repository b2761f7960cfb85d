// Fuzzes CSV import and export with arbitrary input. The first bytes choose the fields (types,
// lengths, a field to the record's end, skipped columns), the delimiter, a heading line and
// UTF-8 for string fields; the rest is read twice: as CSV text, which must load or be refused
// with a message, and as record bytes, which must save or be refused. Whatever saves must load
// back into the very same records, and records loaded from CSV that save must load back the
// same again.
#include "tools/butil/csv_import.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/btrieve/record_list.h"
#include "tools/butil/csv_export.h"

namespace {

using vorlent::btrieve::KeyType;
using vorlent::btrieve::RecordList;
using namespace vorlent::butil;

void Check(bool ok) {
  if (!ok) abort();
}

// Reads `text` as CSV; false when it is refused, which must say why.
bool Load(const std::string& text, const CsvFormat& format, uint16_t record_length,
          RecordList* records) {
  FILE* in = text.empty() ? fopen("/dev/null", "rb")
                          : fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  Check(in != nullptr);
  std::string error;
  CsvRows rows;
  bool ok = CsvRecords(in, format, record_length, records, &rows, &error);
  fclose(in);
  Check(ok || !error.empty());
  return ok;
}

// Saves `records`; when every one saves, loading the text must give them back.
void SaveAndLoadBack(const RecordList& records, const CsvFormat& format, uint16_t record_length) {
  std::string text, error;
  if (format.header) Check(AppendCsvHeadings(format, &text, &error));
  for (size_t i = 0; i < records.size(); ++i) {
    if (!AppendCsvRecord(records.view(i), i + 1, format, &text, &error)) {
      Check(!error.empty());
      return;
    }
  }
  RecordList back;
  Check(Load(text, format, record_length, &back));
  Check(back.size() == records.size());
  for (size_t i = 0; i < records.size(); ++i) Check(back.view(i) == records.view(i));
}

std::shared_ptr<const TextEncoding> Utf8() {
  static std::shared_ptr<const TextEncoding> utf8 = [] {
    std::string error;
    std::shared_ptr<const TextEncoding> e = TextEncoding::Open("UTF-8", &error);
    Check(e != nullptr);
    return e;
  }();
  return utf8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const KeyType kTypes[] = {
      KeyType::kString,    KeyType::kZstring, KeyType::kLstring,        KeyType::kInteger,
      KeyType::kFloat,     KeyType::kBfloat,  KeyType::kDate,           KeyType::kTime,
      KeyType::kDecimal,   KeyType::kMoney,   KeyType::kNumeric,        KeyType::kLogical,
      KeyType::kNote,      KeyType::kLvar,    KeyType::kUnsignedBinary, KeyType::kAutoincrement,
      KeyType::kOldBinary,
  };
  if (size < 2) return 0;
  size_t at = 0;
  uint8_t setup = data[at++];
  CsvFormat format;
  format.header = setup & 1;
  format.delimiter = ",;\t|"[(setup >> 1) & 3];
  bool utf8 = setup & 8;
  bool rest = setup & 16;
  size_t count = 1 + (data[at++] % 6);
  uint16_t offset = 0;
  for (size_t i = 0; i < count && at + 1 < size; ++i, at += 2) {
    CsvField f;
    if (data[at] == 0xFF) {
      f.skip = true;
    } else {
      f.type = kTypes[data[at] % std::size(kTypes)];
      f.offset = offset;
      f.length = static_cast<uint16_t>(1 + data[at + 1] % 12);
      std::string why;
      if (!CheckCsvField(f, &why)) f.length = 4;  // a length every type but logical can have
      if (!CheckCsvField(f, &why)) f.length = 2;
      Check(CheckCsvField(f, &why));
      offset = static_cast<uint16_t>(offset + f.length);
    }
    f.spec = "f" + std::to_string(i);
    format.fields.push_back(f);
    format.headings.push_back(f.spec);
  }
  if (rest) {
    CsvField f;
    f.offset = offset;
    f.rest = true;
    f.type = setup & 64 ? KeyType::kOldBinary : KeyType::kString;
    f.spec = "rest";
    format.fields.push_back(f);
    format.headings.push_back(f.spec);
  }
  if (utf8) format.encoding = Utf8();
  // Text fields' bytes as they are, control bytes included (--encoding cp437).
  format.raw_text = !utf8 && (setup & 32);
  const uint16_t record_length = offset;
  std::string input(reinterpret_cast<const char*>(data + at), size - at);

  RecordList loaded;
  if (record_length > 0 && Load(input, format, record_length, &loaded)) {
    SaveAndLoadBack(loaded, format, record_length);
  }
  // The same bytes as records of the fields' length (and longer, with a field to the end).
  RecordList raw;
  size_t step = record_length + (rest ? 3 : 0);
  for (size_t i = 0; step > 0 && i + step <= input.size(); i += step)
    raw.Add(input.data() + i, step);
  SaveAndLoadBack(raw, format, record_length);
  return 0;
}
