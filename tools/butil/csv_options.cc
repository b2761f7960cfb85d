// The shared CSV options of load and save (see csv_options.h).
#include "tools/butil/csv_options.h"

#include "tools/butil/description_view.h"
#include "tools/butil/key_description.h"

namespace vorlent::butil {

OptionUse TakeCsvOption(const std::string& name, const std::string* value, CsvOptions* options,
                        std::string* error) {
  if (name == "--csv") {
    options->csv = true;
    return OptionUse::kFlag;
  }
  if (name == "--header") {
    options->header = true;
    return OptionUse::kFlag;
  }
  bool takes_value = name == "--field" || name == "--view" || name == "--dsc" ||
                     name == "--encoding" || name == "--delimiter";
  if (!takes_value) return OptionUse::kNotCsv;
  if (value == nullptr) {
    *error = name + " needs a value";
    return OptionUse::kBad;
  }
  if (name == "--field") {
    CsvField f;
    if (!ParseCsvField(*value, &f, error)) return OptionUse::kBad;
    options->fields.push_back(f);
  } else if (name == "--view") {
    long n;
    if (!ParseNumber(*value, 1, 10, &n)) {
      *error = "a view number is 1 to 10, not \"" + *value + "\"";
      return OptionUse::kBad;
    }
    options->view = static_cast<int>(n);
  } else if (name == "--dsc") {
    options->dsc = *value;
  } else if (name == "--encoding") {
    options->encoding = *value;
  } else {
    // One byte; \t (or "tab") for a tab. A quote or a line end would make lines unreadable.
    std::string d = *value == "\\t" || *value == "tab" ? "\t" : *value;
    if (d.size() != 1 || d[0] == '"' || d[0] == '\r' || d[0] == '\n') {
      *error =
          "a delimiter is one character other than a quote or a line end, not \"" + *value + "\"";
      return OptionUse::kBad;
    }
    options->delimiter = d[0];
    options->delimiter_given = true;
  }
  return OptionUse::kWithValue;
}

bool CheckCsvOptions(const CsvOptions& o, std::string* error) {
  bool csv_only = o.header || !o.fields.empty() || o.view != 0 || !o.dsc.empty() ||
                  !o.encoding.empty() || o.delimiter_given;
  if (!o.csv) {
    if (csv_only)
      *error = "--field, --view, --dsc, --header, --encoding and --delimiter go with --csv";
    return !csv_only;
  }
  if (o.view != 0 && !o.fields.empty()) {
    *error = "--view and --field do not go together: the view gives the fields";
  } else if (o.view == 0 && o.fields.empty()) {
    *error = "--csv needs a --field for each column, or --view";
  } else if (!o.dsc.empty() && o.view == 0) {
    *error = "--dsc names the description file of --view";
  } else {
    return true;
  }
  return false;
}

bool MakeCsvFormat(const CsvOptions& o, const std::string& data_file, CsvFormat* format,
                   int* view_key, std::string* error) {
  format->header = o.header;
  format->delimiter = o.delimiter;
  if (o.view != 0) {
    DescriptionView view;
    std::string dsc = o.dsc.empty() ? DescriptionFileBeside(data_file) : o.dsc;
    if (!ReadDescriptionView(dsc, o.view, &view, error)) return false;
    format->fields = view.fields;
    format->headings = view.headings;
    *view_key = view.keyNumber;
  } else {
    format->fields = o.fields;
    for (const CsvField& f : o.fields) format->headings.push_back(f.spec);
  }
  if (!o.encoding.empty()) {
    format->encoding = TextEncoding::Open(o.encoding, error);
    if (!format->encoding) return false;
  }
  return true;
}

}  // namespace vorlent::butil
