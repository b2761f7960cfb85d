// Writing a description file for one key of a data file (see dsc_writer.h).
#include "tools/butil/dsc_writer.h"

#include <algorithm>
#include <cstdio>

#include "views/field_value.h"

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

// With typed fields chosen, fields of number, date and time types show their values.
bool ShownAsValue(KeyType type, bool typed) {
  return typed && IsTypedFieldType(static_cast<int>(type));
}

std::string TypeRemark(const btrieve::KeySegment& s, const btrieve::FileLayout& layout,
                       bool typed) {
  std::string r = btrieve::KeyTypeName(s.type);
  if (s.acs >= 0 && s.acs < static_cast<int>(layout.collatingSequences.size())) {
    r += ", ordered by the collating sequence " + layout.collatingSequences[s.acs].name;
  }
  if (ShownAsValue(s.type, typed)) {
    r += " (shown as its value with typed-fields = yes)";
  } else if (s.type != KeyType::kString && s.type != KeyType::kZstring) {
    r += " (shown as blanks: the pop-up shows types 0 and 11 as text)";
  }
  return r;
}

// What a name becomes in the file: no quote, which would end the value.
std::string ValueText(std::string text, const std::string& what,
                      std::vector<std::string>* warnings) {
  if (text.find('"') != std::string::npos) {
    warnings->push_back("the " + what + " holds a quote, which VLT.DSC cannot: it is left out");
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
  }
  return text;
}

bool ShownAsText(KeyType type) {
  return type == KeyType::kString || type == KeyType::kZstring;
}

// One column of a view: a key's segment, and which key and segment it is.
struct Column {
  btrieve::KeySegment segment;
  int key = -1;  // -1: the start of the record, for a file without keys
  int part = 0;  // the segment's number in its key, from 1; 0 when the key has one segment
};

// The columns a field is given: its bytes, or for a date or time shown as its value the
// characters of that value, which are more than its 4 bytes.
constexpr int kDateChars = 10, kTimeChars = 8;
int ColumnWidth(const btrieve::KeySegment& s, bool typed) {
  if (typed && s.type == KeyType::kDate) return std::max<int>(s.length, kDateChars);
  if (typed && s.type == KeyType::kTime) return std::max<int>(s.length, kTimeChars);
  return s.length;
}

int LineLength(const std::vector<Column>& columns, bool typed) {
  int length = 0;
  for (const Column& c : columns) length += ColumnWidth(c.segment, typed) + 1;
  return length;
}

// Whether the field's bytes in `record` are text: printable characters, the rest blanks or
// NULs. `shown` is set when they show anything but blanks.
bool HoldsText(const std::string& record, const btrieve::KeySegment& s, bool* shown) {
  if (s.offset + s.length > record.size()) return true;  // a short record: nothing there
  for (size_t i = s.offset; i < size_t{s.offset} + s.length; ++i) {
    uint8_t b = static_cast<uint8_t>(record[i]);
    if (b == 0) {
      if (s.type == KeyType::kZstring) return true;  // its text ends here
      continue;
    }
    if (b < 0x20 || b == 0x7F) return false;
    if (b != ' ') *shown = true;
  }
  return true;
}

bool Overlaps(const btrieve::KeySegment& a, const btrieve::KeySegment& b) {
  return a.offset < b.offset + b.length && b.offset < a.offset + a.length;
}

// The columns of a view: the segments of its key, then the text fields of the other keys that
// show something in the records, in the order of the record, while the window holds them.
std::vector<Column> Columns(const ViewSource& v, uint32_t record_length, bool typed,
                            std::vector<std::string>* warnings) {
  std::vector<Column> columns;
  const auto& keys = v.layout.keys;
  if (v.key < static_cast<int>(keys.size())) {
    const auto& segments = keys[v.key].segments;
    for (size_t j = 0; j < segments.size(); ++j) {
      const btrieve::KeySegment& s = segments[j];
      if (s.offset + s.length > kMaxRecordLength) {
        warnings->push_back(v.fileName + ": a segment at offset " + std::to_string(s.offset) +
                            " lies beyond the 4096 bytes a view reads: it is left out");
      } else if (columns.size() == kMaxFields) {
        warnings->push_back(v.fileName +
                            ": a view shows at most 10 fields: the key's other segments are "
                            "left out");
        break;
      } else {
        columns.push_back({s, v.key, segments.size() == 1 ? 0 : static_cast<int>(j) + 1});
      }
    }
  }
  if (columns.empty()) {  // a view needs a field: the start of the record as text
    btrieve::KeySegment s;
    s.length = static_cast<uint16_t>(std::min<uint32_t>(record_length, kMaxWidth - 1));
    columns.push_back({s, -1, 0});
    return columns;
  }
  std::vector<Column> text;
  for (size_t k = 0; k < keys.size(); ++k) {
    const auto& segments = keys[k].segments;
    for (size_t j = 0; j < segments.size(); ++j) {
      const btrieve::KeySegment& s = segments[j];
      if (!(ShownAsText(s.type) || ShownAsValue(s.type, typed)) ||
          s.offset + s.length > record_length) {
        continue;
      }
      bool shown = ShownAsValue(s.type, typed), all_text = true;
      if (!shown) {
        for (const std::string& r : v.records) all_text = all_text && HoldsText(r, s, &shown);
      }
      if (all_text && shown) {
        text.push_back(
            {s, static_cast<int>(k), segments.size() == 1 ? 0 : static_cast<int>(j) + 1});
      }
    }
  }
  std::stable_sort(text.begin(), text.end(), [](const Column& a, const Column& b) {
    return a.segment.offset < b.segment.offset;
  });
  for (const Column& c : text) {
    bool taken = std::any_of(columns.begin(), columns.end(),
                             [&](const Column& o) { return Overlaps(o.segment, c.segment); });
    if (taken || columns.size() == kMaxFields ||
        LineLength(columns, typed) + ColumnWidth(c.segment, typed) + 1 > kMaxWidth) {
      continue;
    }
    columns.push_back(c);
  }
  return columns;
}

std::string Heading(const Column& c) {
  if (c.key < 0) return "Record";
  return "Key " + std::to_string(c.key) + (c.part ? "." + std::to_string(c.part) : "");
}

std::string ColumnRemark(const Column& c, int view_key) {
  if (c.key < 0) return "the start of the record";
  std::string r = "key " + std::to_string(c.key);
  if (c.part) r += ", segment " + std::to_string(c.part);
  if (c.key != view_key) r += " (a text field of another key)";
  return r;
}

void AppendView(const ViewSource& v, int number, bool typed, std::string* out,
                std::vector<std::string>* warnings) {
  uint32_t record_length = v.layout.recordLength ? v.layout.recordLength : v.longestRecord;
  record_length = std::clamp<uint32_t>(record_length, 1, kMaxRecordLength);
  std::vector<Column> columns = Columns(v, record_length, typed, warnings);
  const bool no_key = columns[0].key < 0;
  int width = std::clamp(LineLength(columns, typed), kMinWidth, kMaxWidth);

  std::string name = v.fileName.substr(0, v.fileName.rfind('.'));
  if (name.empty()) name = v.fileName;
  name = ValueText(name, "view name", warnings).substr(0, kMaxName);
  std::string data_file = ValueText(v.fileName, "data file name", warnings);

  *out += "\nView " + std::to_string(number) + "\n";
  Value(out, "  ", "Name", name, "shown in the list of views (up to 20 characters)");
  Value(out, "  ", "Data file", data_file, "beside vorlent (up to 12 characters)");
  Value(out, "  ", "Record length", std::to_string(record_length),
        v.layout.variable ? "the fixed part; longer records are read cut to it"
                          : "bytes read of each record");
  Value(out, "  ", "Key number", std::to_string(no_key ? 0 : v.key),
        no_key ? "the file has no keys: the pop-up cannot browse it" : "the order of the records");
  Value(out, "  ", "Key type", std::to_string(DescriptionTypeCode(columns[0].segment.type)),
        typed ? "the type of its first segment; search takes text for 0 and 11, a value "
                "for the number, date and time types"
              : "the type of its first segment; search takes text for 0 and 11");
  Value(out, "  ", "Paste field", "1", "the field that Enter or P types; 0 for none");
  Value(out, "  ", "Window width", std::to_string(width), "26 to 70 columns");
  Value(out, "  ", "Window rows", std::to_string(kRows), "2 to 15 lines");
  Value(out, "  ", "Fields", std::to_string(columns.size()), "up to 10");
  for (size_t j = 0; j < columns.size(); ++j) {
    const Column& c = columns[j];
    *out += "\n  Field " + std::to_string(j + 1) + ": " + ColumnRemark(c, v.key) + "\n";
    Value(out, "    ", "Heading", Heading(c), "up to 15 characters");
    Value(out, "    ", "Offset", std::to_string(c.segment.offset + 1), "counted from 1");
    const int shown = ColumnWidth(c.segment, typed);
    Value(out, "    ", "Length", std::to_string(shown),
          shown == c.segment.length
              ? "bytes, and columns shown"
              : "columns shown; its value is " + std::to_string(c.segment.length) + " bytes");
    Value(out, "    ", "Type", std::to_string(DescriptionTypeCode(c.segment.type)),
          TypeRemark(c.segment, v.layout, typed));
  }
}

}  // namespace

int DescriptionTypeCode(KeyType type) {
  // The other types keep their enum value as the code, so those numeric values are part of the
  // file format and must not be renumbered.
  return type == KeyType::kOldBinary ? static_cast<int>(KeyType::kUnsignedBinary)
                                     : static_cast<int>(type);
}

int DefaultViewKey(const btrieve::FileLayout& layout) {
  for (size_t k = 0; k < layout.keys.size(); ++k) {
    const auto& segments = layout.keys[k].segments;
    if (!segments.empty() && ShownAsText(segments[0].type)) return static_cast<int>(k);
  }
  return 0;
}

bool FitsAView(const std::string& file_name, std::string* error) {
  if (file_name.size() <= kMaxFileName) return true;
  size_t dot = file_name.rfind('.');
  std::string stem = file_name.substr(0, dot), extension;
  if (dot != std::string::npos) extension = file_name.substr(dot, 4);
  std::string short_name = stem.substr(0, kMaxFileName - extension.size()) + extension;
  *error = "the name \"" + file_name + "\" is longer than the " + std::to_string(kMaxFileName) +
           " characters a view holds; give the file a short name with a symbolic link beside "
           "it (ln -s '" +
           file_name + "' " + short_name + ") and describe the link (vlt-butil dsc " + short_name +
           ")";
  return false;
}

std::string DescriptionFileText(const std::vector<ViewSource>& views,
                                std::vector<std::string>* warnings, bool typed) {
  std::string names;
  for (const ViewSource& v : views) names += (names.empty() ? "" : ", ") + Remark(v.fileName);
  std::string out;
  out += "VLT.DSC: the views of the Vorlent pop-up, written by vlt-butil dsc for " + names + ".\n";
  out +=
      "Values stand in double quotes, in this order; the text between them is remarks and\n"
      "may say anything without a double quote. Offsets count from 1.\n\n";
  Value(&out, "", "Default view", "1", "the view shown at the first pop-up");
  Value(&out, "", "Views", std::to_string(views.size()));
  for (size_t i = 0; i < views.size(); ++i) {
    AppendView(views[i], static_cast<int>(i) + 1, typed, &out, warnings);
  }
  return out;
}

}  // namespace vorlent::butil
