// Writing a description file for one key of a data file (see dsc_writer.h).
#include "tools/butil/dsc_writer.h"

#include <algorithm>
#include <cstdio>

namespace vorlent::butil {
namespace {

using btrieve::KeyType;

// The limits the pop-up's reader holds every view to.
constexpr int kMaxRecordLength = 4096;
// DescriptionFileText keeps a view within these limits itself: it drops segments past the tenth
// with a warning, and it clamps the record length and the window width without one.
constexpr int kMaxFields = 10;
constexpr int kMinWidth = 26, kMaxWidth = 70;
constexpr int kRows = 15;
constexpr size_t kMaxName = 20, kMaxFileName = 12;

// A remark may hold anything but the quote that starts a value.
std::string Remark(std::string text) {
  std::replace(text.begin(), text.end(), '"', '\'');
  return text;
}

// One value on its own line: the label, the quoted value, a remark after it, in columns.
void Value(std::string* out, const char* indent, const std::string& label, const std::string& value,
           const std::string& remark = "") {
  // The paddings are minimum widths: a quoted value of 14 or more characters pushes its remark to
  // the right instead of being cut. The trailing blanks trimmed below are the padding of a value
  // that has no remark.
  char line[256];
  std::snprintf(line, sizeof line, "%-20s%-14s", (indent + label + ":").c_str(),
                ("\"" + value + "\"").c_str());
  *out += line;
  *out += Remark(remark);
  while (!out->empty() && out->back() == ' ') out->pop_back();
  *out += '\n';
}

std::string TypeRemark(const btrieve::KeySegment& s, const btrieve::FileLayout& layout) {
  std::string r = btrieve::KeyTypeName(s.type);
  // Both bounds are tested because a negative index stands for no sequence and the layout may hold
  // fewer sequences than the segment names; in either case the remark just leaves the name out.
  if (s.acs >= 0 && s.acs < static_cast<int>(layout.collatingSequences.size())) {
    r += ", ordered by the collating sequence " + layout.collatingSequences[s.acs].name;
  }
  if (s.type != KeyType::kString && s.type != KeyType::kZstring) {
    r += " (shown as blanks: the pop-up shows types 0 and 11 as text)";
  }
  return r;
}

// What a name becomes in the file: no quote (which would end the value), cut to `limit`.
std::string ValueText(std::string text, size_t limit, const std::string& what,
                      std::vector<std::string>* warnings) {
  // Quotes go before the length is measured, so a name that fits once they are gone gets only the
  // first warning.
  if (text.find('"') != std::string::npos) {
    warnings->push_back("the " + what + " holds a quote, which VLT.DSC cannot: it is left out");
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
  }
  // A text over the limit is only warned about and comes back whole. DescriptionFileText cuts the
  // view name itself and writes the data file name at full length.
  if (text.size() > limit) {
    warnings->push_back("the " + what + " \"" + text + "\" is longer than the " +
                        std::to_string(limit) + " characters VLT.DSC holds");
  }
  return text;
}

}  // namespace

int DescriptionTypeCode(KeyType type) {
  // The other types keep their enum value as the code, so those numeric values are part of the
  // file format and must not be renumbered.
  return type == KeyType::kOldBinary ? static_cast<int>(KeyType::kUnsignedBinary)
                                     : static_cast<int>(type);
}

std::string DescriptionFileText(const btrieve::FileLayout& layout, int key,
                                const std::string& file_name, uint32_t longest_record,
                                std::vector<std::string>* warnings) {
  // With no keys in the layout and key 0 the list stays empty, which leads to the no_key view
  // below. A negative key is not caught here.
  std::vector<btrieve::KeySegment> segments;
  if (key < static_cast<int>(layout.keys.size())) segments = layout.keys[key].segments;
  // A layout without a record length falls back on the longest record found. The clamp keeps the
  // result from 1 to 4096, so an empty file still gets a length of 1.
  uint32_t record_length = layout.recordLength ? layout.recordLength : longest_record;
  record_length = std::clamp<uint32_t>(record_length, 1, kMaxRecordLength);

  std::vector<btrieve::KeySegment> fields;
  for (const btrieve::KeySegment& s : segments) {
    // A segment may end exactly at the limit: offset 4090 with length 6 gives 4096 and stays,
    // length 7 is left out.
    if (s.offset + s.length > kMaxRecordLength) {
      warnings->push_back("a segment at offset " + std::to_string(s.offset) +
                          " lies beyond the 4096 bytes a view reads: it is left out");
    } else if (fields.size() == kMaxFields) {
      warnings->push_back("a view shows at most 10 fields: the key's other segments are left out");
      // Leaving the loop at the eleventh usable segment gives one warning for all the rest.
      break;
    } else {
      fields.push_back(s);
    }
  }
  bool no_key = fields.empty();
  if (no_key) {  // a view needs a field: the start of the record as text
    btrieve::KeySegment s;
    // The field stops at 69 bytes so that, with its separating column, it fills the widest window
    // of 70.
    s.length = static_cast<uint16_t>(std::min<uint32_t>(record_length, kMaxWidth - 1));
    fields.push_back(s);
  }
  int width = 0;
  // Each field takes its bytes as columns plus one to part it from the next: segments of 4 and 20
  // bytes need 5 + 21 = 26.
  for (const btrieve::KeySegment& s : fields) width += s.length + 1;
  width = std::clamp(width, kMinWidth, kMaxWidth);

  // Only the last extension goes, so A.B.DAT becomes A.B; a name without a dot stays whole. A name
  // such as .DAT would leave nothing, and the full name is used instead.
  std::string name = file_name.substr(0, file_name.rfind('.'));
  if (name.empty()) name = file_name;
  name = ValueText(name, kMaxName, "view name", warnings).substr(0, kMaxName);
  std::string data_file = ValueText(file_name, kMaxFileName, "data file name", warnings);

  std::string out;
  // Text outside the values must hold no double quote, since a quote starts a value. That is why
  // the file name passes through Remark here.
  out += "VLT.DSC: the views of the Vorlent pop-up, written by vlt-butil dsc for " +
         Remark(file_name) + ".\n";
  out +=
      "Values stand in double quotes, in this order; the text between them is remarks and\n"
      "may say anything without a double quote. Offsets count from 1.\n\n";
  // The values are known by their order and not by their labels, so the Value calls from here on
  // must keep their sequence and number.
  Value(&out, "", "Default view", "1", "the view shown at the first pop-up");
  Value(&out, "", "Views", "1");
  out += "\nView 1\n";
  Value(&out, "  ", "Name", name, "shown in the list of views (up to 20 characters)");
  Value(&out, "  ", "Data file", data_file, "beside vorlent (up to 12 characters)");
  Value(&out, "  ", "Record length", std::to_string(record_length),
        layout.variable ? "the fixed part; longer records are read cut to it"
                        : "bytes read of each record");
  Value(&out, "  ", "Key number", std::to_string(no_key ? 0 : key),
        no_key ? "the file has no keys: the pop-up cannot browse it" : "the order of the records");
  // There is a first field in every case, because a view without a key was given one above.
  Value(&out, "  ", "Key type", std::to_string(DescriptionTypeCode(fields[0].type)),
        "the type of its first segment; search takes text for 0 and 11");
  Value(&out, "  ", "Paste field", "1", "the field that Enter or P types; 0 for none");
  Value(&out, "  ", "Window width", std::to_string(width), "26 to 70 columns");
  Value(&out, "  ", "Window rows", std::to_string(kRows), "2 to 15 lines");
  Value(&out, "  ", "Fields", std::to_string(fields.size()), "up to 10");
  for (size_t j = 0; j < fields.size(); ++j) {
    const btrieve::KeySegment& s = fields[j];
    // The choice looks at the key's own segments and not at the fields kept, so a key of several
    // segments is numbered Key 2.1 even when only one of them fits the view.
    std::string heading = no_key ? "Record"
                          : segments.size() == 1
                              ? "Key " + std::to_string(key)
                              : "Key " + std::to_string(key) + "." + std::to_string(j + 1);
    out += "\n  Field " + std::to_string(j + 1) +
           (no_key ? std::string(": the start of the record")
                   : ": key " + std::to_string(key) + ", segment " + std::to_string(j + 1)) +
           "\n";
    Value(&out, "    ", "Heading", heading, "up to 15 characters");
    Value(&out, "    ", "Offset", std::to_string(s.offset + 1), "counted from 1");
    Value(&out, "    ", "Length", std::to_string(s.length), "bytes, and columns shown");
    Value(&out, "    ", "Type", std::to_string(DescriptionTypeCode(s.type)), TypeRemark(s, layout));
  }
  return out;
}

}  // namespace vorlent::butil
