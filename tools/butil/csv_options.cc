// The shared CSV options of load and save (see csv_options.h).
#include "tools/butil/csv_options.h"

#include <strings.h>

#include "tools/butil/description_view.h"
#include "tools/butil/key_description.h"

namespace vorlent::butil {

// Collects the CSV options from the command line and turns them into a CsvFormat. The handlers
// added to the table write straight into the CsvOptions; CheckCsvOptions then judges the
// combination, and MakeCsvFormat builds the format from a view or from the single fields. The
// check belongs before the build, because MakeCsvFormat takes the view whenever one is set and
// ignores the fields without a message.
void AddCsvOptions(CsvOptions* o, std::vector<tools::Option>* table) {
  // The inner lambda copies the pointer b, so it stays usable after flag returns. The assignment
  // also yields true, which reports success to the option parser.
  auto flag = [](bool* b) { return [b](const char*, std::string*) { return *b = true; }; };
  table->push_back({"csv", 'c', false, flag(&o->csv)});
  table->push_back({"header", 0, false, flag(&o->header)});
  table->push_back({"field", 0, true, [o](const char* v, std::string* error) {
                      CsvField f;
                      if (!ParseCsvField(v, &f, error)) return false;
                      // Repeated options add up, and their order on the command line is the order
                      // of the columns.
                      o->fields.push_back(f);
                      return true;
                    }});
  table->push_back({"view", 0, true, [o](const char* v, std::string* error) {
                      long n;
                      if (!ParseNumber(v, 1, 10, &n)) {
                        *error = std::string("a view number is 1 to 10, not \"") + v + "\"";
                        return false;
                      }
                      // The accepted range starts at 1, so a view that was given is never mistaken
                      // for 0, which means none.
                      o->view = static_cast<int>(n);
                      return true;
                    }});
  // An empty value would read as no option at all.
  auto text = [](std::string* to, const char* what) {
    return [to, what](const char* v, std::string* error) {
      *to = v;
      if (to->empty()) *error = std::string(what) + " needs a name";
      return !to->empty();
    };
  };
  table->push_back({"dsc", 0, true, text(&o->dsc, "--dsc")});
  table->push_back({"encoding", 0, true, text(&o->encoding, "--encoding")});
  // One byte; \t (or "tab") for a tab. A quote or a line end would make lines unreadable.
  table->push_back({"delimiter", 0, true, [o](const char* v, std::string* error) {
                      std::string d = std::string(v) == "\\t" || std::string(v) == "tab" ? "\t" : v;
                      // The size test comes first, so d[0] is compared only in a text of exactly
                      // one byte; an empty value is refused here too.
                      if (d.size() != 1 || d[0] == '"' || d[0] == '\r' || d[0] == '\n') {
                        *error = std::string(
                                     "a delimiter is one character other than a quote "
                                     "or a line end, not \"") +
                                 v + "\"";
                        return false;
                      }
                      o->delimiter = d[0];
                      // An explicit comma equals the default, so only this flag lets
                      // CheckCsvOptions notice that the option was given without --csv.
                      o->delimiter_given = true;
                      return true;
                    }});
}

bool CheckCsvOptions(const CsvOptions& o, std::string* error) {
  // The number, the names and the list show by a value other than their default that they were
  // given.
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

bool CheckSqliteOptions(const CsvOptions& o, std::string* error) {
  if (o.csv) {
    *error = "--csv and --sqlite exclude each other";
  } else if (o.header || !o.encoding.empty() || o.delimiter_given) {
    *error = "--header, --encoding and --delimiter go with --csv; --sqlite writes UTF-8 text";
  } else if (o.view != 0 && !o.fields.empty()) {
    *error = "--view and --field do not go together: the view gives the fields";
  } else if (!o.dsc.empty() && o.view == 0) {
    *error = "--dsc names the description file of --view";
  } else {
    return true;
  }
  return false;
}

std::string DescriptionFilePath(const CsvOptions& o, const std::string& data_file) {
  return o.dsc.empty() ? DescriptionFileBeside(data_file) : o.dsc;
}

bool MakeCsvFormat(const CsvOptions& o, const std::string& data_file, CsvFormat* format,
                   ViewUse* use, std::string* error) {
  format->header = o.header;
  format->delimiter = o.delimiter;
  if (o.view != 0) {
    DescriptionView view;
    std::string dsc = DescriptionFilePath(o, data_file);
    if (!ReadDescriptionView(dsc, o.view, &view, error)) return false;
    format->fields = view.fields;
    format->headings = view.headings;
    use->key = view.keyNumber;
    // Data file names are DOS names, in any case.
    std::string name = data_file.substr(data_file.rfind('/') + 1);
    if (strcasecmp(name.c_str(), view.dataFileName.c_str()) != 0) {
      use->note = "view " + std::to_string(o.view) + " of " + dsc + " is of \"" +
                  view.dataFileName + "\", not " + name;
    }
  } else {
    format->fields = o.fields;
    for (const CsvField& f : o.fields) format->headings.push_back(f.spec);
  }
  // Without --encoding the CSV text is in the locale's character set where that is UTF-8, and
  // else in the bytes as they are (a single-byte locale's own code page is seldom CP437, but
  // the C locale's ASCII would refuse every character beyond it).
  std::string encoding = o.encoding;
  if (encoding.empty() && LocaleIsUtf8()) encoding = "UTF-8";
  if (IsCodePageName(encoding)) {
    format->raw_text = true;
  } else if (!encoding.empty()) {
    format->encoding = TextEncoding::Open(encoding, error);
    if (!format->encoding) return false;
  }
  return true;
}

}  // namespace vorlent::butil
