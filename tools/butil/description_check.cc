// Checking a description file and the views it describes (see description_check.h).
#include "tools/butil/description_check.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/btrieve/index_cache.h"
#include "platform/btrieve/record_manager.h"
#include "recmgr/data_segment.h"
#include "recmgr/record_operations.h"
#include "tools/butil/description_view.h"
#include "tools/butil/dsc_writer.h"
#include "views/description_report.h"
#include "views/field_value.h"
#include "views/view_table.h"

namespace vorlent::butil {
namespace {

using btrieve::KeyType;
namespace status = btrieve::status;

constexpr int kDataFileNameChars = sizeof(ViewDescription::dataFileName) - 1;

// What the pop-up tolerates: success, a record longer than the room given (cut), and for the
// Get operations that move along the key the end of the file.
bool Tolerated(int16_t s, bool end_of_file_allowed) {
  return s == status::kSuccess || s == status::kDataBufferShort ||
         (end_of_file_allowed && s == status::kEndOfFile);
}

struct OpenOutcome {
  int16_t status = status::kSuccess;
  int16_t operation = 0;
  std::string note;  // the record manager's reason for a refused Open
};

// Makes the requests that the pop-up makes when it opens a view, in its order and with its
// buffers' sizes, on the record manager in this process: Open, the last record and its
// position, read again directly, the same for the first record, then a page of Get Next. The
// first status the pop-up would report ends it.
OpenOutcome OpenAsThePopupDoes(const std::string& path, const ViewDescription& view) {
  OpenOutcome out;
  btrieve::RecordManager manager;
  uint8_t position[kPositionBlockBytes] = {};
  std::vector<uint8_t> data(kDataBufferBytes);
  uint8_t key[kKeyBufferBytes] = {};
  std::memcpy(key, path.data(), std::min(path.size(), sizeof key - 1));
  uint16_t length = static_cast<uint16_t>(view.recordLength);
  bool open = false;
  auto request = [&](int16_t operation, bool end_of_file_allowed) {
    length = std::min<uint16_t>(length, kDataBufferBytes);
    int16_t s = manager.Execute(operation, position, data.data(), &length, key, sizeof key,
                                static_cast<int8_t>(view.keyNumber), 0);
    if (operation == operations::kOpen) open = s == status::kSuccess;
    if (Tolerated(s, end_of_file_allowed)) return true;
    out.status = s;
    out.operation = operation;
    if (operation == operations::kOpen) out.note = manager.LastOpenNote(0);
    return false;
  };
  // Get Position answers a position in the data buffer and Get Direct takes it from there.
  auto position_and_direct = [&]() {
    if (length < kRecordPositionBytes) length = kRecordPositionBytes;
    if (!request(operations::kGetPosition, false)) return false;
    length = std::max<uint16_t>(static_cast<uint16_t>(view.recordLength), kRecordPositionBytes);
    return request(operations::kGetDirect, false);
  };
  bool ok = request(operations::kOpen, false) && request(operations::kGetLast, true) &&
            position_and_direct() && request(operations::kGetFirst, true) && position_and_direct();
  for (int line = 1; ok && line < view.windowRows; ++line) {
    ok = request(operations::kGetNext, true);
  }
  if (open) {
    length = 0;
    manager.Execute(operations::kClose, position, data.data(), &length, key, sizeof key, 0, 0);
  }
  return out;
}

// The message the pop-up's error window shows for a status.
std::string PopupMessage(const OpenOutcome& o) {
  return "\"Btrieve error code (" + std::to_string(o.status) + "), during " +
         RecordOperationName(o.operation) + ".\"";
}

std::string Directory(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

class ViewChecker {
 public:
  ViewChecker(const std::string& path, int index, bool typed_fields, CheckResult* result)
      : typed_fields_(typed_fields),
        path_(path),
        index_(index),
        view_(TheViewTable.views[index]),
        report_(TheDescriptionReport),
        result_(result) {}

  // Whether the pop-up opens the view; every problem found on the way is noted.
  bool Check() {
    const std::string name = view_.dataFileName;
    if (report_.dataFileNamesCut[index_][0] != 0) {
      Problem(ViewPlace(DescriptionValue::kDataFileName),
              "data file name \"" + std::string(report_.dataFileNamesCut[index_]) +
                  "\" is longer than " + std::to_string(kDataFileNameChars) +
                  " characters; the pop-up opens \"" + name +
                  "\" (give the file a short name: a symbolic link beside it)");
    }
    const std::string data_path = Directory(path_) + name;
    OpenOutcome opened = OpenAsThePopupDoes(data_path, view_);
    // Past the Open, the file's own figures say what else differs.
    const bool read = opened.status == status::kSuccess || opened.operation != operations::kOpen;
    if (read) ReadTheFile(data_path);
    if (opened.status != status::kSuccess) ReportRefusal(name, data_path, opened);
    if (file_) {
      CompareWithTheFile();
      CheckFields();
    }
    return opened.status == status::kSuccess;
  }

 private:
  const DescriptionPlace& ViewPlace(DescriptionValue v) const {
    return report_.viewPlaces[index_][ViewValueIndex(v)];
  }

  void Problem(const DescriptionPlace& at, const std::string& what) {
    result_->problems.push_back(PlaceText(path_, at.line, at.column) + what);
  }
  void Warning(const DescriptionPlace& at, const std::string& what) {
    Problem(at, "warning: " + what);
  }

  void ReportRefusal(const std::string& name, const std::string& data_path,
                     const OpenOutcome& opened) {
    const std::string shows = "the pop-up shows " + PopupMessage(opened);
    if (opened.operation == operations::kOpen) {
      std::string why;
      struct stat st;
      if (name.empty()) {
        why = "the data file name is empty";
      } else if (::lstat(data_path.c_str(), &st) != 0) {
        std::string other = NameInOtherCase(Directory(data_path), name);
        why = "data file \"" + name + "\" does not exist beside " + path_ +
              (other.empty() ? "" : " (\"" + other + "\" differs only in case)");
      } else {
        why = "data file \"" + name + "\" does not open" +
              (opened.note.empty() ? "" : ": " + opened.note);
      }
      Problem(ViewPlace(DescriptionValue::kDataFileName), why + "; " + shows);
      return;
    }
    if (opened.status == status::kInvalidKeyNumber) {
      Problem(ViewPlace(DescriptionValue::kKeyNumber),
              "key number \"" + std::to_string(view_.keyNumber) + "\": " + name +
                  " has no such key; " + shows);
      return;
    }
    // An empty file has no last record to take the position of.
    const bool empty = file_ && file_->data.RecordCount() == 0;
    Problem(ViewPlace(DescriptionValue::kDataFileName),
            "view " + std::to_string(index_ + 1) + " does not open" +
                (empty ? " (" + name + " holds no records)" : "") + "; " + shows);
  }

  // The file as the record manager has it (its indexes built by the Open just made).
  void ReadTheFile(const std::string& data_path) {
    std::string note;
    if (btrieve::IndexCache::Process().Open(data_path.c_str(), &file_, &note) != status::kSuccess) {
      file_.reset();
    }
  }

  // The record length, key number and key type against the file's own (vlt-butil stat).
  void CompareWithTheFile() {
    const btrieve::FileLayout& layout = file_->data.layout;
    fixed_length_ = layout.variable || layout.compressed ? 0 : layout.recordLength;
    if (layout.recordLength != 0 && view_.recordLength != layout.recordLength) {
      Warning(ViewPlace(DescriptionValue::kRecordLength),
              "record length \"" + std::to_string(view_.recordLength) + "\" is not the file's " +
                  std::to_string(layout.recordLength));
    }
    if (view_.keyNumber >= static_cast<int>(layout.keys.size()) ||
        layout.keys[view_.keyNumber].segments.empty()) {
      return;
    }
    KeyType type = layout.keys[view_.keyNumber].segments[0].type;
    int code = DescriptionTypeCode(type);
    if (view_.keyType != code) {
      Warning(
          ViewPlace(DescriptionValue::kKeyType),
          "key type \"" + std::to_string(view_.keyType) + "\" is not the type of key " +
              std::to_string(view_.keyNumber) + ", " + std::to_string(code) + " (" +
              btrieve::KeyTypeName(type) + "); S takes the typed text as the key only " +
              (typed_fields_ ? "for 0, 11 and the number, date and time types" : "for 0 and 11"));
    } else if (typed_fields_ && IsTypedFieldType(code) && !ShowsKeyType()) {
      Warning(ViewPlace(DescriptionValue::kKeyType),
              "key type \"" + std::to_string(view_.keyType) + "\": no field of the view has " +
                  "that type to give the key's length, so S refuses every text");
    }
  }

  bool ShowsKeyType() const {
    for (int j = 0; j < view_.fieldCount; ++j) {
      if (view_.fields[j].type == view_.keyType) return true;
    }
    return false;
  }

  // With typed fields chosen: whether field `j` shows its value, with a warning where it
  // cannot (a length its type does not have, a column narrower than a date or a time).
  bool ShowsTypedValue(int j) {
    const FieldDescription& f = view_.fields[j];
    if (!typed_fields_ || !IsTypedFieldType(f.type)) return false;
    const auto& places = report_.fieldPlaces[index_][j];
    const DescriptionPlace where = places[FieldValueIndex(DescriptionValue::kType)];
    const std::string field = "field " + std::to_string(j + 1);
    uint8_t zeros[kMaxValueDigits + 1] = {};
    char text[kValueTextBytes];
    const int bytes = ValueBytes(f.type, f.length);
    if (bytes > kMaxValueDigits || !FormatValue(zeros, bytes, f.type, f.places, false, 0, text)) {
      if (f.type == static_cast<int>(KeyType::kDecimal) ||
          f.type == static_cast<int>(KeyType::kMoney) ||
          f.type == static_cast<int>(KeyType::kNumeric)) {
        // All-zero bytes are no decimal (no sign nibble), nor a numeric (no digits).
        return true;
      }
      Warning(where, field + " type \"" + std::to_string(f.type) + "\" shows as blanks: " +
                         std::to_string(f.length) + " bytes are no value of its type");
      return true;
    }
    const int needed = f.type == static_cast<int>(KeyType::kDate)   ? 10
                       : f.type == static_cast<int>(KeyType::kTime) ? 8
                                                                    : 0;
    if (f.length < needed) {
      Warning(where, field + " (length " + std::to_string(f.length) + ") is narrower than the " +
                         std::to_string(needed) + " characters of its values: they show as *");
    }
    return true;
  }

  // Each field shown as text and inside the record that the view reads; the paste field one
  // of the view's.
  void CheckFields() {
    if (view_.pasteField > view_.fieldCount) {
      Warning(ViewPlace(DescriptionValue::kPasteField),
              "paste field \"" + std::to_string(view_.pasteField) + "\" is beyond the view's " +
                  std::to_string(view_.fieldCount) +
                  (view_.fieldCount == 1 ? " field" : " fields") + ": Enter pastes nothing");
    }
    int record = view_.recordLength;
    if (fixed_length_ > 0) record = std::min(record, fixed_length_);
    for (int j = 0; j < view_.fieldCount; ++j) {
      const FieldDescription& f = view_.fields[j];
      const auto& places = report_.fieldPlaces[index_][j];
      if (f.type != static_cast<int>(KeyType::kString) &&
          f.type != static_cast<int>(KeyType::kZstring) && !ShowsTypedValue(j)) {
        Warning(places[FieldValueIndex(DescriptionValue::kType)],
                "field " + std::to_string(j + 1) + " type \"" + std::to_string(f.type) +
                    "\" shows as blanks: the pop-up shows text for types 0 and 11 only");
      }
      const bool value = typed_fields_ && IsTypedFieldType(f.type);
      int end = f.offset - 1 + (value ? ValueBytes(f.type, f.length) : f.length);
      if (end <= record) continue;
      Warning(places[FieldValueIndex(DescriptionValue::kOffset)],
              "field " + std::to_string(j + 1) + " (offset " + std::to_string(f.offset) +
                  ", length " + std::to_string(f.length) + ") ends at byte " + std::to_string(end) +
                  ", beyond the " + std::to_string(record) +
                  " bytes of each record: the rest shows as blanks");
    }
  }

  const bool typed_fields_;
  const std::string& path_;
  int index_;
  const ViewDescription& view_;
  const DescriptionReport& report_;
  CheckResult* result_;
  std::shared_ptr<const btrieve::OpenedFile> file_;
  int fixed_length_ = 0;  // the file's record length when every record has it
};

}  // namespace

std::string NameInOtherCase(const std::string& directory, const std::string& name) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.empty() ? "." : directory.c_str()),
                                          ::closedir);
  if (!dir || name.empty()) return "";
  while (const dirent* e = ::readdir(dir.get())) {
    if (name != e->d_name && ::strcasecmp(name.c_str(), e->d_name) == 0) return e->d_name;
  }
  return "";
}

CheckResult CheckDescriptionFile(const std::string& path, bool typed_fields) {
  CheckResult result;
  std::string error;
  bool loaded = LoadDescription(path, &error, typed_fields);
  if (!loaded) {
    // The pop-up reads VLT.DSC by that name alone.
    struct stat st;
    size_t slash = path.rfind('/');
    std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    std::string other =
        ::stat(path.c_str(), &st) != 0 ? NameInOtherCase(Directory(path), base) : std::string();
    result.problems.push_back(error +
                              (other.empty() ? "" : " (\"" + other + "\" differs only in case)"));
  }
  // The views read in full before a failure are checked too: their mistakes come next.
  result.views =
      TheDescriptionReport.stop == DescriptionStop::kNotOpened ? 0 : TheDescriptionReport.viewsRead;
  bool all = loaded;
  for (int i = 0; i < result.views; ++i) {
    if (!ViewChecker(path, i, typed_fields, &result).Check()) all = false;
  }
  result.opensAll = all;
  return result;
}

}  // namespace vorlent::butil
