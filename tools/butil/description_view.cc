// Reading a view of a description file with the pop-up's own reader (see description_view.h).
#include "tools/butil/description_view.h"

#include <errno.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/pc/machine.h"
#include "views/description_report.h"
#include "views/field_value.h"
#include "views/view_table.h"

namespace vorlent::butil {
namespace {

// The reader takes its text file from the PC and finds it by the program's directory; this PC
// serves the one file named on the command line, whatever the reader asks for, and nothing else.
class DescriptionFilePc : public PcMachine {
 public:
  void set_path(const std::string& path) { path_ = path; }
  int OpenTextFile(const char*) override { return PcMachine::OpenTextFile(path_.c_str()); }

 protected:
  bool KeyReady() override { return false; }
  uint8_t TakeKeyByte() override { return 0; }
  void StandardOutputByte(uint8_t) override {}
  void Terminate(int) override {}
  void WaitMilliseconds(int) override {}

 private:
  std::string path_;
};

// The words for a value of the file, as a user would look for it.
std::string ValueName(DescriptionValue value) {
  switch (value) {
    case DescriptionValue::kNone:
      break;
    case DescriptionValue::kDefaultView:
      return "default view number";
    case DescriptionValue::kViewCount:
      return "view count";
    case DescriptionValue::kName:
      return "name";
    case DescriptionValue::kDataFileName:
      return "data file name";
    case DescriptionValue::kRecordLength:
      return "record length";
    case DescriptionValue::kKeyNumber:
      return "key number";
    case DescriptionValue::kKeyType:
      return "key type";
    case DescriptionValue::kPasteField:
      return "paste field";
    case DescriptionValue::kWindowWidth:
      return "window width";
    case DescriptionValue::kWindowRows:
      return "window rows";
    case DescriptionValue::kFieldCount:
      return "field count";
    case DescriptionValue::kHeading:
      return "heading";
    case DescriptionValue::kOffset:
      return "offset";
    case DescriptionValue::kLength:
      return "length";
    case DescriptionValue::kType:
      return "type";
  }
  return "value";
}

// Type codes beyond the extended key types have no value format here.
constexpr int kHighestTypeCode = static_cast<int>(btrieve::KeyType::kAutoincrement);

}  // namespace

std::string DescriptionFileBeside(const std::string& data_file) {
  size_t slash = data_file.rfind('/');
  return slash == std::string::npos ? "VLT.DSC" : data_file.substr(0, slash + 1) + "VLT.DSC";
}

std::string PlaceText(const std::string& path, int line, int column) {
  return path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

std::string DescriptionStopMessage(const std::string& path) {
  const DescriptionReport& r = TheDescriptionReport;
  if (r.stop == DescriptionStop::kNotOpened) return "cannot read " + path;
  // The place says which view; a field's value also says which field.
  std::string what = ValueName(r.value);
  if (r.field >= 0) what = "field " + std::to_string(r.field + 1) + " " + what;
  std::string limits = std::to_string(r.min) + " to " + std::to_string(r.max);
  std::string message = PlaceText(path, r.place.line, r.place.column);
  if (r.stop == DescriptionStop::kEmptyNumber) {
    if (r.endOfFile) {
      return message + "the file ends where the " + what +
             " should stand (a value is missing, or a quote left open runs to the end)";
    }
    return message + what + " is empty; it is a number, " + limits;
  }
  if (r.stop == DescriptionStop::kBadPlaces) {
    return message + what + " \"" + r.text + "\": the decimal places after its point are " + limits;
  }
  message += what + " \"" + r.text + "\" is outside " + limits;
  // Text where a number should stand most often means that a quote was left out before it,
  // putting every value after it one place out of step.
  if (std::strpbrk(r.text, "0123456789") == nullptr) {
    message += " (it holds no number: is a quote missing or extra before it?)";
  }
  return message;
}

bool LoadDescription(const std::string& path, std::string* error, bool typed_fields) {
  // Bound once and kept: the reader reaches the PC through a global binding.
  static DescriptionFilePc* pc = [] {
    auto* p = new DescriptionFilePc();
    BindPc(*p);
    return p;
  }();
  // The reader cannot tell a missing file from a bad one; the user should learn which.
  // (Only looked at: the reader itself refuses what is not a regular file, such as a FIFO.)
  struct stat st;
  int why = ::stat(path.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (why != 0) {
    *error = "cannot read " + path + ": " + std::strerror(why);
    return false;
  }
  pc->set_path(path);
  UserChoices choices;
  choices.typedFields = typed_fields;
  pc->set_choices(choices);
  BindViewTable();
  if (LoadDescriptionFile() != 0) {
    *error = TheDescriptionReport.stop == DescriptionStop::kNotOpened && !S_ISREG(st.st_mode)
                 ? "cannot read " + path + ": not a regular file"
                 : DescriptionStopMessage(path);
    return false;
  }
  return true;
}

bool ReadDescriptionView(const std::string& path, int number, DescriptionView* view,
                         std::string* error) {
  if (!LoadDescription(path, error)) return false;
  if (number < 1 || number > TheViewTable.viewCount) {
    *error = path + " has " + std::to_string(TheViewTable.viewCount) + " view" +
             (TheViewTable.viewCount == 1 ? "" : "s") + ", no view " + std::to_string(number);
    return false;
  }
  const ViewDescription& v = TheViewTable.views[number - 1];
  *view = DescriptionView();
  view->keyNumber = v.keyNumber;
  view->dataFileName = v.dataFileName;
  for (int j = 0; j < v.fieldCount; ++j) {
    const FieldDescription& d = v.fields[j];
    std::string where =
        path + ", view " + std::to_string(number) + ", field " + std::to_string(j + 1) + ": ";
    if (d.type > kHighestTypeCode) {
      *error = where + "type " + std::to_string(d.type) + " has no text vlt-butil converts";
      return false;
    }
    CsvField f;
    f.offset = static_cast<uint16_t>(d.offset - 1);
    f.length = static_cast<uint16_t>(d.length);
    f.type = static_cast<btrieve::KeyType>(d.type);
    // Type 14 stands for binary keys of any length too (the old-style binary type has no code
    // of its own); beyond the 8 bytes of a number its bytes are taken as they are.
    if (f.type == btrieve::KeyType::kUnsignedBinary && f.length > 8) {
      f.type = btrieve::KeyType::kOldBinary;
    }
    // A date or a time given the columns of its text (a view for typed fields) is its 4 bytes.
    if (d.length > 4) f.length = static_cast<uint16_t>(ValueBytes(d.type, d.length));
    f.spec = std::to_string(f.offset) + ":" + std::to_string(f.length) + ":" +
             btrieve::KeyTypeName(f.type);
    std::string why;
    if (!CheckCsvField(f, &why)) {
      *error = where + why;
      return false;
    }
    view->fields.push_back(f);
    view->headings.push_back(d.heading);
  }
  return true;
}

}  // namespace vorlent::butil
