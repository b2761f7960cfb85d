// vlt-butil: makes and inspects Btrieve data files. `create` writes an empty 6.0 file from a
// key description, `load` adds records from a sequential or CSV file, `stat` shows a file's
// figures and keys, `save` writes its records in the order of a key as a sequential or CSV
// file, `dsc` prints a description file with a view of it.
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/btrieve/data_file.h"
#include "platform/btrieve/file_writer.h"
#include "platform/btrieve/index_cache.h"
#include "platform/btrieve/index_store.h"
#include "platform/btrieve/key_index.h"
#include "platform/btrieve/status.h"
#include "tools/butil/csv_export.h"
#include "tools/butil/csv_import.h"
#include "tools/butil/csv_options.h"
#include "tools/butil/description_check.h"
#include "tools/butil/dsc_writer.h"
#include "tools/butil/input_file.h"
#include "tools/butil/key_description.h"
#include "tools/butil/output_rules.h"
#include "tools/butil/sequential_file.h"
#include "tools/butil/sqlite_export.h"
#include "tools/command_line.h"
#include "views/view_table.h"

namespace vorlent::butil {
namespace {

using btrieve::FileLayout;
using btrieve::KeyType;

const char kUsage[] =
    "Usage: vlt-butil COMMAND [OPTION]... FILE [ARGUMENT]\n"
    "Make and inspect Btrieve data files, and get their data in and out.\n"
    "\n"
    "  create FILE -r|--record-length N [-p|--page-size N] [--variable | --compress]\n"
    "              [-a|--acs NAME=upper|lower|@TABLE]... [-k|--key KEY]... [-f|--force]\n"
    "      Write an empty Btrieve 6.0 file. KEY is SEGMENT[+SEGMENT...]; a SEGMENT is\n"
    "      OFFSET:LENGTH:TYPE[:FLAG,...] with the offset counted from 0. TYPE is one of\n"
    "      string zstring lstring integer unsigned autoinc float bfloat date time decimal\n"
    "      money numeric logical note lvar binary. FLAGs: dup (linked duplicates),\n"
    "      repdup (repeating duplicates), mod, desc, nocase, acs=NAME, null=BYTE,\n"
    "      manual=BYTE. Page size 512 to 4096 in steps of 512 (default 4096). With\n"
    "      --compress the records are stored data-compressed and may have any length\n"
    "      that holds their keys.\n"
    "  load FILE INPUT [-c|--csv CSV-OPTION...] [-f|--force]\n"
    "      Add the records of INPUT (- for standard input): a sequential file, each record\n"
    "      as LENGTH,BYTES followed by carriage return and line feed; or with --csv a CSV\n"
    "      file. An autoinc key field of zero gets the next number.\n"
    "  stat FILE\n"
    "      Show the version, page size and page count, record lengths, record count and\n"
    "      keys, each segment also as VLT.DSC gives it (offset from 1, type code); the\n"
    "      record kind, an owner name's access, compressed records' decoded lengths, and\n"
    "      whether its indexes are in the index cache.\n"
    "  save FILE OUTPUT [-k|--key N] [-c|--csv CSV-OPTION... | --sqlite [--field F]...\n"
    "              | --sqlite --view N [--dsc PATH]] [-f|--force]\n"
    "      Write every record in the order of key N (default 0) to OUTPUT (- for standard\n"
    "      output) in the sequential format, or with --csv as CSV that load --csv reads\n"
    "      back into the same records. A null or manual key leaves out the records whose\n"
    "      key is null; their number is reported. A file without keys is saved in\n"
    "      physical order. A file that holds other records than its control record\n"
    "      says is not saved unless --force asks for the records that could be read.\n"
    "      With --sqlite OUTPUT is a new SQLite database: table records holds each\n"
    "      record's position in the order saved, a typed column for each --field or\n"
    "      field of the view (INTEGER, REAL, TEXT in UTF-8, BLOB for binary and for a\n"
    "      value its type cannot give back exactly) and the whole record as a BLOB;\n"
    "      an index for each key whose segments are columns; table statistics holds\n"
    "      what stat shows. An existing file is not replaced unless --force.\n"
    "  index FILE\n"
    "      Build FILE's indexes and keep them in the index cache ($XDG_CACHE_HOME/vorlent,\n"
    "      else ~/.cache/vorlent), so that its first Open in any process needs no build.\n"
    "  check [VLT.DSC] [--typed-fields]\n"
    "      Read a description file (default: ./VLT.DSC) with the pop-up's own reader and\n"
    "      print every problem as FILE:LINE:COLUMN: what. Each view's data file (beside\n"
    "      the description file) is opened as the pop-up opens it, and its record length,\n"
    "      key and fields are compared with the file's own. Exit status 0 when the pop-up\n"
    "      opens every view. --typed-fields checks it as the pop-up uses it with\n"
    "      typed-fields = yes (number, date and time fields shown as values, TYPE.PLACES).\n"
    "  dsc FILE... [-k|--key N] [--typed]\n"
    "      Print a VLT.DSC with a view of each FILE (up to 10): its record length, key N\n"
    "      (default: the first key that starts with a string or zstring, else 0), a column\n"
    "      for each segment of the key, then the text fields of the other keys that hold\n"
    "      text, as far as the window's 70 columns go; with remarks, ready to edit. A file\n"
    "      name longer than 12 characters is refused: a view cannot name it. --typed\n"
    "      writes a view for typed-fields = yes: the number, date and time fields of the\n"
    "      keys as columns too, dates 10 and times 8 columns wide.\n"
    "\n"
    "CSV-OPTIONs:\n"
    "  --field OFFSET:LENGTH:TYPE  one per column, the offset counted from 0; LENGTH *\n"
    "                              runs to the end of the record; --field skip for a\n"
    "                              column that load ignores and save leaves empty\n"
    "  --view N [--dsc PATH]       the fields, headings and key of view N of a VLT.DSC\n"
    "                              (default: the VLT.DSC beside FILE)\n"
    "  --header                    a first line of headings (load skips it)\n"
    "  --delimiter C               the column delimiter (default ,; \\t for a tab)\n"
    "  --encoding NAME             the text of string fields in NAME (UTF-8, ISO-8859-1,\n"
    "                              ...), converted from and to CP437; cp437: bytes as\n"
    "                              they are; default: UTF-8 in a UTF-8 locale, else\n"
    "                              bytes as they are\n"
    "  Values: integers in decimal, dates YYYY-MM-DD (empty for the all-zero date), times\n"
    "  HH:MM[:SS[.hh]], decimal, money and numeric as signed decimal text, logical 0 or 1,\n"
    "  binary as hex digits. save refuses a text field holding a control byte (NUL, ...)\n"
    "  unless --encoding cp437 asks for the bytes as they are.\n"
    "\n"
    "Options stand anywhere after the command, as --name VALUE, --name=VALUE or a unique\n"
    "abbreviation of the name; short ones may be grouped; -- ends them. --help shows this,\n"
    "--version the version.\n"
    "\n"
    "-f, --force (create, load, save) lets create and save --sqlite replace an existing\n"
    "file, save replace a Btrieve data file or save the records read where they are not\n"
    "as many as the file's control record says, and any of them replace a read-only file.\n"
    "\n"
    "A file is written to an unnamed file beside it, synced and linked in over it, so a\n"
    "failed or killed command leaves it as it was and nothing beside it; it keeps its\n"
    "permissions (and owner where this user may give it). A symbolic link's file is\n"
    "replaced and the link kept. Nothing is written into the index cache folder. A device or\n"
    "FIFO is written in place; a directory, a socket, a block device and any input of the\n"
    "command are never written. What vlt-butil writes is a 6.0 file with its control\n"
    "records, page allocation table, collating sequences, data and variable pages and\n"
    "duplicate chains, but WITHOUT Btrieve's own index pages: the Vorlent record manager\n"
    "builds its indexes itself, while a real Btrieve engine cannot use such a file. load\n"
    "rewrites a file the same way, so it refuses files that hold Btrieve index pages, and\n"
    "old-format files.\n"
    "Exit status 0 on success, 1 on failure (output that standard output does not take\n"
    "among them), 2 for a command line it does not understand.\n";

// The commands return this value directly as their exit status. They use it for mistakes in the
// command line, and Failure for trouble with files and data.
int Usage(const std::string& why) {
  return tools::CommandLineError("vlt-butil", why);
}

// The returned 1 lets a command end with `return Failure(...)`. Read and CsvFormatOf drop the
// value and answer false instead; their callers then return 1 without a second message.
int Failure(const std::string& why) {
  std::cerr << "vlt-butil: " << why << "\n";
  return 1;
}

bool ReadInput(const std::string& name, std::string* text) {
  return ReadWholeFile(name, text);
}

// Reads a data file; on failure prints why and answers false.
bool Read(const std::string& path, btrieve::DataFile* file) {
  // A data file is a regular file: a device such as /dev/zero or a FIFO without a writer would
  // be read for ever.
  struct stat st;
  if (path != "-" && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
      !S_ISDIR(st.st_mode)) {
    Failure("cannot read " + path + ": not a regular file, as a Btrieve data file is");
    return false;
  }
  auto bytes = std::make_shared<std::string>();
  // Only as far as the control record's figures reach: a huge sparse file costs no more than
  // the pages it states.
  auto stated = [](std::string_view head) {
    return btrieve::StatedFileBytes(
        btrieve::Bytes(reinterpret_cast<const uint8_t*>(head.data()), head.size()), UINT64_MAX);
  };
  if (!ReadAsFarAsStated(path, btrieve::kStatedFigureBytes, stated, bytes.get())) {
    Failure("cannot read " + path + ": " + std::strerror(errno));
    return false;
  }
  file->imageOwner = bytes;  // the records stay in the bytes read
  int16_t s = btrieve::ReadDataFile(
      btrieve::Bytes(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()), file);
  if (s != btrieve::status::kSuccess) {
    Failure(path + ": status " + std::to_string(s) + ": " + file->note);
    return false;
  }
  if (!file->note.empty()) std::cerr << "vlt-butil: " << path << ": " << file->note << "\n";
  return true;
}

// The command's options and operands from `words`: -1 when the command is to run, else the exit
// status to end with (help or version shown, or a command line not understood).
int ReadCommandLine(const std::vector<std::string>& words,
                    const std::vector<tools::Option>& options, std::vector<std::string>* operands) {
  switch (tools::ParseCommandLine("vlt-butil", words, options, operands)) {
    case tools::Parsed::kRun:
      // -1 cannot be mistaken for an exit status, so the commands test for `status >= 0` and
      // return at once when it holds.
      return -1;
    case tools::Parsed::kHelp:
      std::cout << kUsage;
      return 0;
    case tools::Parsed::kVersion:
      std::cout << tools::VersionText("vlt-butil");
      return 0;
    case tools::Parsed::kBad:
      break;
  }
  return 2;
}

// An option whose value is a number in [low, high].
tools::Option NumberOption(const char* name, char letter, long low, long high, long* value,
                           const char* what) {
  // The lambda copies the pointers, not what they point to: the number behind `value` has to live
  // until the command line has been parsed. On a bad value the message reads like: bad page size
  // "abc".
  return {name, letter, true, [=](const char* v, std::string* error) {
            if (ParseNumber(v, low, high, value)) return true;
            *error = std::string("bad ") + what + " \"" + v + "\"";
            return false;
          }};
}

// An option that sets a flag.
tools::Option FlagOption(const char* name, char letter, bool* flag) {
  // The assignment yields true, which is also the answer that accepts the option. As in
  // NumberOption, the flag itself must outlive the parsing.
  return {name, letter, false, [=](const char*, std::string*) { return *flag = true; }};
}

int Create(const std::vector<std::string>& words) {
  FileLayout layout;
  long record_length = -1, page_size = 4096;
  std::vector<std::string> keys;
  OutputRules rules;
  rules.must_be_new = true;
  std::vector<tools::Option> options = {
      FlagOption("force", 'f', &rules.force),
      NumberOption("record-length", 'r', 1, 65535, &record_length, "record length"),
      NumberOption("page-size", 'p', 512, 4096, &page_size, "page size"),
      FlagOption("variable", 0, &layout.variable),
      FlagOption("compress", 0, &layout.compressed),
      // Collating sequences are named before the keys that use them are read.
      {"acs", 'a', true,
       [&](const char* v, std::string* error) {
         // A table read from a file (NAME=@FILE) makes that file an input.
         if (const char* table = std::strstr(v, "=@")) rules.inputs.push_back(table + 2);
         return ParseCollatingSequence(v, &layout, error);
       }},
      {"key", 'k', true,
       [&](const char* v, std::string*) {
         keys.push_back(v);
         return true;
       }},
  };
  std::vector<std::string> args;
  if (int status = ReadCommandLine(words, options, &args); status >= 0) return status;
  if (args.empty()) return Usage("create needs a file name");
  if (args.size() > 1) return Usage("create: unexpected \"" + args[1] + "\"");
  layout.pageSize = static_cast<uint16_t>(page_size);
  if (record_length < 0) return Usage("create needs --record-length");
  if (layout.variable && layout.compressed) {
    return Usage("--variable and --compress exclude each other");
  }
  layout.recordLength = static_cast<uint16_t>(record_length);
  for (const std::string& k : keys) {
    std::string error;
    if (!ParseKey(k, &layout, &error)) return Usage(error);
  }
  std::vector<uint8_t> image;
  std::string error;
  if (!btrieve::WriteDataFile(layout, {}, &image, &error)) return Failure(args[0] + ": " + error);
  if (!WriteOutput(args[0], image, rules, &error)) return Failure(error);
  return 0;
}

// Gives each autoincrement field that is zero the number after the highest so far.
void NumberAutoincrements(const FileLayout& layout, size_t first_new,
                          btrieve::RecordList* records) {
  // Each autoincrement segment is numbered on its own, in two passes: the first finds the highest
  // value in all the records, the second fills the zeros among the new ones. With 7 the highest in
  // the file and new values 0, 20, 0, the results are 21, 20, 22.
  for (const btrieve::KeyDefinition& key : layout.keys) {
    for (const btrieve::KeySegment& s : key.segments) {
      if (s.type != KeyType::kAutoincrement) continue;
      auto value = [&](size_t r) {
        // Only s.length bytes are copied, into a zeroed 64-bit number, so a shorter field fills
        // the low bytes on a little-endian machine and the rest stay zero.
        int64_t v = 0;
        std::memcpy(&v, records->data(r) + s.offset, s.length);
        // Extends the sign of a field shorter than 8 bytes. Two bytes FF FF read as 65535; bit 15
        // is set, so 65536 is taken off and the value is -1. A full 8-byte field already has its
        // sign, and a shift by 64 bits would be undefined.
        if (s.length < 8 && (v >> (8 * s.length - 1)) & 1) v -= int64_t{1} << (8 * s.length);
        return v;
      };
      // Starting from 0 makes 1 the first number given in an empty file and keeps negative values
      // from counting as the highest.
      int64_t highest = 0;
      for (size_t r = 0; r < records->size(); ++r) highest = std::max(highest, value(r));
      // Records already in the file are left alone, even where their field is zero.
      for (size_t r = first_new; r < records->size(); ++r) {
        if (value(r) != 0) continue;
        int64_t next = ++highest;
        // Writes back the low s.length bytes, the reverse of the reading above.
        std::memcpy(records->mutable_data(r) + s.offset, &next, s.length);
      }
    }
  }
}

// Unlike CSV, a sequential file is read whole before it is parsed. Messages from the parser get
// the input's name in front, since the parser sees only the text.
bool LoadSequential(const std::string& input, btrieve::RecordList* records, std::string* error) {
  std::string text;
  if (!ReadInput(input, &text)) {
    *error = "cannot read " + input + ": " + std::strerror(errno);
    return false;
  }
  if (ParseSequential(text, records, error)) return true;
  *error = input + ": " + *error;
  return false;
}

// CSV is read as a stream: only the records are held, never the whole text.
bool LoadCsv(const std::string& input, const CsvFormat& format, uint16_t record_length,
             btrieve::RecordList* records, CsvRows* rows, std::string* error) {
  FILE* in = input == "-" ? stdin : std::fopen(input.c_str(), "rb");
  if (in == nullptr) {
    *error = "cannot read " + input + ": " + std::strerror(errno);
    return false;
  }
  bool ok = CsvRecords(in, format, record_length, records, rows, error);
  if (in != stdin) std::fclose(in);
  if (!ok) *error = input + ": " + *error;
  return ok;
}

// The CSV format of the options, and a note on standard error where the view named is of
// another file. False, with the message shown, when it cannot be made.
bool CsvFormatOf(const CsvOptions& csv, const std::string& data_file, CsvFormat* format,
                 ViewUse* view) {
  std::string error;
  // The data file's name is passed along because the description file is by default the one beside
  // it.
  if (!MakeCsvFormat(csv, data_file, format, view, &error)) {
    Failure(error);
    return false;
  }
  // Standard error again, since save may be sending its CSV to standard output.
  if (!view->note.empty()) std::cerr << "vlt-butil: " << view->note << "\n";
  return true;
}

// How far the fields of a CSV row reach into the record: the length of a compressed record
// built from it, whose file states no record length.
uint16_t CsvRecordReach(const CsvFormat& format) {
  uint32_t end = 0;
  for (const CsvField& f : format.fields) {
    // The sum is made in 32 bits, as two 16-bit numbers could wrap; the return then caps it at
    // 65535. Fields at 0 with length 4 and at 10 with length 6 give 16. Skipped columns have no
    // place in the record and do not count.
    if (!f.skip) end = std::max<uint32_t>(end, uint32_t{f.offset} + f.length);
  }
  return static_cast<uint16_t>(std::min<uint32_t>(end, 65535));
}

// The layout and records of the data file that load adds to. Only these are kept: the file's
// bytes are let go before the new records are read, not held beside them and the new image.
// False, with the message shown, for a file load cannot write back.
bool ReadForLoad(const std::string& path, FileLayout* layout, btrieve::RecordList* records) {
  btrieve::DataFile file;
  if (!Read(path, &file)) return false;
  *layout = file.layout;
  if (layout->format != btrieve::FileFormat::kNew) {
    Failure(path +
            (layout->format == btrieve::FileFormat::kOld
                 ? " is an old-format file"
                 : " is a version " + btrieve::VersionName(layout->version) + " file") +
            "; vlt-butil writes 6.0 files only");
    return false;
  }
  for (const btrieve::KeyDefinition& k : layout->keys) {
    if (k.rootPage != btrieve::kNoPage) {
      Failure(path + " holds Btrieve's own index pages, which vlt-butil cannot keep");
      return false;
    }
  }
  std::vector<uint8_t> record;
  for (size_t i = 0; i < file.RecordCount(); ++i) {
    if (file.Record(i, &record) != btrieve::status::kSuccess) {
      Failure(path + ": record " + std::to_string(i + 1) + " no longer reads");
      return false;
    }
    records->Add(record.data(), record.size());
  }
  return true;
}

// Where the `record`-th record of a load (from 0) came from, for a message about it: "record
// N of FILE" for one the data file held already, else "row R of INPUT" or "record N of INPUT".
std::string LoadedRecordPlace(size_t record, size_t first_new, const std::string& file,
                              const std::string& input, const CsvRows* rows) {
  if (record < first_new) return "record " + std::to_string(record + 1) + " of " + file;
  size_t n = record - first_new;
  return (rows ? "row " + std::to_string(rows->RowOf(n)) : "record " + std::to_string(n + 1)) +
         " of " + input;
}

int Load(const std::vector<std::string>& words) {
  CsvOptions csv;
  OutputRules rules;
  rules.regular_only = true;
  // -f is --force in every command, as in cp and mv; --field has no short form.
  std::vector<tools::Option> options = {FlagOption("force", 'f', &rules.force)};
  AddCsvOptions(&csv, &options);
  std::vector<std::string> args;
  if (int status = ReadCommandLine(words, options, &args); status >= 0) return status;
  if (args.size() < 2) return Usage("load needs a file and an input");
  if (args.size() > 2) return Usage("load: unexpected \"" + args[2] + "\"");
  if (std::string error; !CheckCsvOptions(csv, &error)) return Usage(error);
  rules.inputs = {args[1]};
  // The description file that --view reads is an input too, never to be written over.
  if (csv.view != 0) rules.inputs.push_back(DescriptionFilePath(csv, args[0]));
  std::string error;
  CsvFormat format;
  ViewUse view;
  if (csv.csv && !CsvFormatOf(csv, args[0], &format, &view)) return 1;
  if (!CheckOutput(args[0], rules, &error)) return Failure(error);
  FileLayout layout;
  btrieve::RecordList records;
  if (!ReadForLoad(args[0], &layout, &records)) return 1;
  size_t first_new = records.size();
  // Compressed records are as long as their CSV fields reach.
  uint16_t csv_length = layout.recordLength;
  if (layout.compressed) csv_length = CsvRecordReach(format);
  CsvRows rows;
  if (!(csv.csv ? LoadCsv(args[1], format, csv_length, &records, &rows, &error)
                : LoadSequential(args[1], &records, &error))) {
    return Failure(error);
  }
  for (size_t i = first_new; i < records.size(); ++i) {
    size_t n = records.length(i);
    if (layout.compressed) break;  // the writer checks that each holds its keys
    if (layout.variable ? n < layout.recordLength : n != layout.recordLength) {
      size_t k = i - first_new;
      std::string which =
          csv.csv ? "row " + std::to_string(rows.RowOf(k)) : "record " + std::to_string(k + 1);
      return Failure(args[1] + ": " + which + " is " + std::to_string(n) +
                     " bytes long; the record length is " + std::to_string(layout.recordLength));
    }
  }
  NumberAutoincrements(layout, first_new, &records);
  std::vector<uint8_t> image;
  size_t refused = SIZE_MAX;
  if (!btrieve::WriteDataFile(layout, records, &image, &error, {}, &refused)) {
    // The writer counts the records it was given, old and new; the input's own row or record
    // is what the user can find.
    std::string counted = "record " + std::to_string(refused + 1) + " ";
    if (refused != SIZE_MAX && error.rfind(counted, 0) == 0) {
      error = LoadedRecordPlace(refused, first_new, args[0], args[1], csv.csv ? &rows : nullptr) +
              " " + error.substr(counted.size());
    }
    return Failure(args[0] + ": " + error);
  }
  if (!WriteOutput(args[0], image, rules, &error)) return Failure(error);
  return 0;
}

std::string Hex(unsigned v) {
  char b[8];
  // At least four digits, so 18 is shown as 0x0012. A 16-bit value needs seven bytes with its NUL
  // and fits; snprintf would cut a larger number rather than overrun the buffer.
  std::snprintf(b, sizeof b, "0x%04X", v);
  return b;
}

// What stat shows of the less common kinds of files: 8.x figures, compressed records' decoded
// lengths, an owner name's access.
void StatVariants(const btrieve::DataFile& file) {
  const FileLayout& l = file.layout;
  if (l.format == btrieve::FileFormat::kV8) {
    std::cout << "Control record and allocation table copies: " << l.copyBytes << " bytes\n"
              << "Page allocation pairs: " << l.allocationPairs << "\n"
              << "System data: "
              << (l.systemDataBytes ? std::to_string(l.systemDataBytes) + " bytes a record"
                                    : "none")
              << "\n";
  }
  if (l.compressed) {
    // The extremes start at opposite ends, so the first record decoded sets both. The lengths are
    // known only after decoding, so the whole file is gone through.
    size_t shortest = SIZE_MAX, longest = 0;
    std::vector<uint8_t> record;
    for (size_t i = 0; i < file.RecordCount(); ++i) {
      if (file.Record(i, &record) != btrieve::status::kSuccess) continue;
      shortest = std::min(shortest, record.size());
      longest = std::max(longest, record.size());
    }
    std::cout << "Data-compressed records: yes";
    // An empty file has no lengths to show, and the starting values must not be printed in their
    // place.
    if (file.RecordCount() > 0) {
      std::cout << ", " << shortest << " to " << longest << " bytes decoded";
    }
    std::cout << "\n";
  }
  // Zero is an access code as well; only a negative value means there is nothing to show.
  if (l.ownerAccess >= 0) {
    std::cout << "Owner name: set, " << btrieve::OwnerAccessText(l.ownerAccess) << " (access code "
              << l.ownerAccess << ")\n";
  }
}

int Stat(const std::vector<std::string>& words) {
  std::vector<std::string> args;
  if (int status = ReadCommandLine(words, {}, &args); status >= 0) return status;
  if (args.size() != 1) return Usage("stat takes one file");
  btrieve::DataFile file;
  if (!Read(args[0], &file)) return 1;
  const FileLayout& l = file.layout;
  // Old-format versions are printed as the plain number, with the format spelled out; the others
  // go through VersionName.
  std::string version = l.format == btrieve::FileFormat::kOld
                            ? std::to_string(l.version) + " (old format)"
                            : btrieve::VersionName(l.version);
  std::cout << "File: " << args[0] << "\n"
            << "Version: " << version << "\n"
            << "Page size: " << l.pageSize << "\n"
            << "Pages: " << l.pageCount << "\n"
            << "Record length: " << l.recordLength << "\n"
            << "Physical record length: " << l.physicalRecordLength << "\n"
            << "Variable-length records: " << (l.variable ? "yes" : "no") << "\n"
            << "Record kind: "
            << (l.compressed ? "data-compressed"
                : l.variable ? "variable-length"
                             : "fixed-length")
            << "\n";
  StatVariants(file);
  // An index is built for each key just to compare value counts, which makes stat slower on large
  // files. What it finds is a warning on standard error and does not change the figures or the
  // exit status.
  for (size_t k = 0; k < l.keys.size(); ++k) {
    std::string values = btrieve::ValueCountNote(file, static_cast<int>(k),
                                                 btrieve::KeyIndex(file, static_cast<int>(k)));
    if (!values.empty()) std::cerr << "vlt-butil: " << args[0] << ": " << values << "\n";
  }
  std::cout << "Records: " << file.RecordCount() << "\n"
            << "Keys: " << l.keys.size() << "\n";
  // Here the cache is only consulted: the indexes built above are not stored by this command, and
  // a file without cached ones is reported as such. The index command is the one that fills the
  // cache.
  btrieve::IndexStore store(btrieve::IndexStore::DefaultFolder());
  std::string stored = store.StoredFor(args[0]);
  std::cout << "Indexes: "
            << (!store.enabled() ? "not cached (the index cache is off)"
                : stored.empty() ? "not cached"
                                 : "cached in " + stored)
            << "\n";
  for (size_t k = 0; k < l.keys.size(); ++k) {
    const btrieve::KeyDefinition& key = l.keys[k];
    std::cout << "Key " << k << ":" << (key.duplicates() ? " duplicates" : " unique") << "\n";
    for (const btrieve::KeySegment& s : key.segments) {
      std::cout << "  offset " << s.offset << ", length " << s.length << ", "
                << btrieve::KeyTypeName(s.type) << ", flags " << Hex(s.flags);
      // A negative number means that the segment has no collating sequence; otherwise it is the
      // position in the layout's list.
      if (s.acs >= 0) std::cout << ", ACS " << l.collatingSequences[s.acs].name;
      // The null byte has a meaning only for null and manual keys, so it is not shown for others.
      if (s.flags & (btrieve::key_flag::kNull | btrieve::key_flag::kManual)) {
        std::cout << ", null " << Hex(s.nullValue);
      }
      // Offsets are counted from 0 in the file and from 1 in the description, so a field at offset
      // 0 appears there as 1.
      std::cout << "\n    in VLT.DSC: offset " << s.offset + 1 << ", length " << s.length
                << ", type " << DescriptionTypeCode(s.type) << "\n";
    }
  }
  for (const btrieve::CollatingSequence& acs : l.collatingSequences) {
    std::cout << "Collating sequence: " << acs.name << "\n";
  }
  return 0;
}

// The records of `index` (null: every record in physical order) as a sequential file, or as
// CSV in `format`.
bool SaveText(const btrieve::DataFile& file, const btrieve::KeyIndex* index,
              const CsvFormat* format, std::string* out, std::string* error) {
  // The output grows in memory and is not written here, so an error in a late record cannot leave
  // a partial file behind.
  if (format && format->header && !AppendCsvHeadings(*format, out, error)) return false;
  // Row numbers in messages follow the rows of the CSV output: with headings in row 1 the first
  // record is row 2.
  size_t first_row = format && format->header ? 2 : 1;
  // An index can hold fewer entries than the file has records, because null and manual keys leave
  // some out. The loop must not run to the record count then.
  const size_t count = index ? index->size() : file.RecordCount();
  std::vector<uint8_t> data;
  for (size_t r = 0; r < count; ++r) {
    // With an index, r is the place in key order and RecordAt gives the physical record. The
    // message below names the physical one, counted from 1.
    uint32_t record = index ? index->RecordAt(r) : static_cast<uint32_t>(r);
    if (file.Record(record, &data) != btrieve::status::kSuccess) {
      *error = "record " + std::to_string(record + 1) + " no longer reads";
      return false;
    }
    // This view points into `data`, which the next round overwrites, so the functions below have
    // to finish with it before they return.
    std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    if (!format) {
      AppendSequential(bytes, out);
    } else if (!AppendCsvRecord(bytes, first_row + r, *format, out, error)) {
      return false;
    }
  }
  return true;
}

int Save(const std::vector<std::string>& words) {
  long key = -1;
  bool sqlite = false;
  CsvOptions csv;
  OutputRules rules;
  rules.keep_btrieve = true;
  std::vector<tools::Option> options = {
      NumberOption("key", 'k', 0, 118, &key, "key number"),
      FlagOption("force", 'f', &rules.force),
      FlagOption("sqlite", 0, &sqlite),
  };
  AddCsvOptions(&csv, &options);
  std::vector<std::string> args;
  if (int status = ReadCommandLine(words, options, &args); status >= 0) return status;
  if (args.size() < 2) return Usage("save needs a file and an output");
  if (args.size() > 2) return Usage("save: unexpected \"" + args[2] + "\"");
  if (std::string error;
      !(sqlite ? CheckSqliteOptions(csv, &error) : CheckCsvOptions(csv, &error))) {
    return Usage(error);
  }
  // A database is seldom meant to be thrown away: any file there stays unless forced.
  rules.keep_regular = sqlite;
  rules.inputs = {args[0]};
  // The description file that --view reads is an input too, never to be written over.
  if (csv.view != 0) rules.inputs.push_back(DescriptionFilePath(csv, args[0]));
  std::string error;
  if (args[1] == "-" ? !CheckStandardOutput(rules, &error) : !CheckOutput(args[1], rules, &error)) {
    return Failure(error);
  }
  CsvFormat format;
  ViewUse view;
  const bool columns = csv.csv || csv.view != 0 || !csv.fields.empty();
  if (columns && !CsvFormatOf(csv, args[0], &format, &view)) return 1;
  // A view browses by its own key; --key still chooses another.
  const bool key_given = key >= 0;
  if (key < 0) key = csv.view != 0 ? view.key : 0;
  btrieve::DataFile file;
  if (!Read(args[0], &file)) return 1;
  // Read has said what differs: an output with records missing, or more than the file holds,
  // must not pass for the file's records unless asked for.
  if (file.RecordCountDiffers() && !rules.force) {
    return Failure(args[0] + " not saved: --force saves the records that could be read");
  }
  // A file without keys has only its physical order.
  const bool physical = file.layout.keys.empty() && !key_given && csv.view == 0;
  if (!physical && key >= static_cast<long>(file.layout.keys.size())) {
    return Failure(args[0] + " has no key " + std::to_string(key));
  }
  std::optional<btrieve::KeyIndex> index;
  if (!physical) index.emplace(file, static_cast<int>(key));
  std::string out;
  std::unique_ptr<SqliteImage> database;
  if (sqlite) {
    SqliteTable table{format.fields, format.headings,
                      physical ? "physical" : "key " + std::to_string(key)};
    if (!BuildSqliteDatabase(file, index ? &*index : nullptr, table, &database, &error)) {
      return Failure(args[0] + ": " + error);
    }
  } else if (!SaveText(file, index ? &*index : nullptr, csv.csv ? &format : nullptr, &out,
                       &error)) {
    return Failure(args[0] + ": " + error);
  }
  // A null or manual key leaves records out of its order; say so rather than let the output
  // pass for the whole file.
  if (size_t left_out = file.RecordCount() - (index ? index->size() : file.RecordCount());
      left_out > 0) {
    std::cerr << "vlt-butil: " << left_out << (left_out == 1 ? " record is" : " records are")
              << " not saved: key " << key << " leaves out records whose key is null\n";
  }
  std::span<const uint8_t> bytes =
      database ? database->bytes()
               : std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(out.data()), out.size());
  if (args[1] == "-") {
    // A write error is reported when standard output is closed, as for every command.
    std::cout.write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<std::streamsize>(bytes.size()));
    return 0;
  }
  if (!WriteOutput(args[1], bytes, rules, &error)) return Failure(error);
  return 0;
}

// Records of a file that dsc looks at to tell its text fields: enough to see what a field
// holds, few enough for a file of any size.
constexpr size_t kSampleRecords = 1000;

int Dsc(const std::vector<std::string>& words) {
  long key = -1;
  bool typed = false;
  std::vector<tools::Option> options = {NumberOption("key", 'k', 0, 23, &key, "key number"),
                                        FlagOption("typed", 0, &typed)};
  std::vector<std::string> args;
  if (int status = ReadCommandLine(words, options, &args); status >= 0) return status;
  if (args.empty()) return Usage("dsc needs a file");
  if (args.size() > kMaxViews) return Usage("dsc: a description file holds at most 10 views");
  std::vector<ViewSource> views;
  for (const std::string& path : args) {
    ViewSource v;
    v.fileName = path.substr(path.rfind('/') + 1);
    if (std::string error; !FitsAView(v.fileName, &error)) return Failure(error);
    btrieve::DataFile file;
    if (!Read(path, &file)) return 1;
    if (key > 0 && key >= static_cast<long>(file.layout.keys.size())) {
      return Failure(path + " has no key " + std::to_string(key));
    }
    v.layout = file.layout;
    v.key = key >= 0 ? static_cast<int>(key) : DefaultViewKey(file.layout);
    std::vector<uint8_t> record;
    for (size_t r = 0; r < file.RecordCount(); ++r) {
      if (file.Record(r, &record) != btrieve::status::kSuccess) continue;
      v.longestRecord = std::max(v.longestRecord, static_cast<uint32_t>(record.size()));
      if (r < kSampleRecords) v.records.emplace_back(record.begin(), record.end());
    }
    views.push_back(std::move(v));
  }
  std::vector<std::string> warnings;
  std::cout << DescriptionFileText(views, &warnings, typed);
  for (const std::string& w : warnings) std::cerr << "vlt-butil: " << w << "\n";
  return 0;
}

// Says every problem of a description file, and whether the pop-up opens each of its views.
int Check(const std::vector<std::string>& words) {
  bool typed_fields = false;
  std::vector<tools::Option> options = {FlagOption("typed-fields", 0, &typed_fields)};
  std::vector<std::string> args;
  if (int status = ReadCommandLine(words, options, &args); status >= 0) return status;
  if (args.size() > 1) return Usage("check: unexpected \"" + args[1] + "\"");
  std::string path = args.empty() ? "VLT.DSC" : args[0];
  CheckResult result = CheckDescriptionFile(path, typed_fields);
  for (const std::string& problem : result.problems) std::cout << problem << "\n";
  if (result.opensAll) {
    std::cout << path << ": " << result.views << (result.views == 1 ? " view" : " views")
              << ", the pop-up opens every one\n";
  }
  std::cout.flush();
  if (!std::cout.good()) return Failure("cannot write standard output");
  return result.opensAll ? 0 : 1;
}

// Builds the file's indexes and stores them in the index cache, for a first Open without a
// build in any process.
int Index(const std::vector<std::string>& words) {
  std::vector<std::string> args;
  if (int status = ReadCommandLine(words, {}, &args); status >= 0) return status;
  if (args.size() != 1) return Usage("index takes one file");
  // This object only tells whether the cache is on and where an index lies. The building and
  // storing happen through IndexCache below.
  btrieve::IndexStore store(btrieve::IndexStore::DefaultFolder());
  if (!store.enabled()) {
    return Failure("the index cache is off (VORLENT_INDEX_CACHE=off, or no home folder)");
  }
  std::shared_ptr<const btrieve::OpenedFile> opened;
  std::string note;
  // Opening the file through the process-wide cache is what builds the indexes; the opened file
  // itself is not used further.
  int16_t s = btrieve::IndexCache::Process().Open(args[0].c_str(), &opened, &note);
  if (s != btrieve::status::kSuccess) {
    return Failure(args[0] + ": status " + std::to_string(s) + ": " + note);
  }
  // A successful Open does not prove that anything was stored, so the store is asked. An empty
  // answer makes the command fail, since filling the cache is its whole purpose.
  std::string stored = store.StoredFor(args[0]);
  if (stored.empty()) {
    return Failure(args[0] + ": its indexes could not be stored in " + store.folder() +
                   " (a file changed a moment ago is stored once left alone: run again)");
  }
  std::cout << args[0] << ": indexes cached in " << stored << "\n";
  return 0;
}

// The commands: each reads its own options and operands from the words after its name.
const struct {
  const char* name;
  // All the commands share this signature, and the returned number becomes the exit status. A new
  // command needs an entry in the table and a paragraph in kUsage.
  int (*run)(const std::vector<std::string>& words);
} kCommands[] = {
    {"create", Create}, {"load", Load},   {"stat", Stat},   {"save", Save},
    {"dsc", Dsc},       {"index", Index}, {"check", Check},
};

// Runs the command that `words` name; answers the exit status.
int RunCommand(const std::vector<std::string>& words) {
  // Before the command only --help and --version stand.
  if (words.empty() || (words[0].size() > 1 && words[0][0] == '-')) {
    std::vector<std::string> operands;
    if (int status = ReadCommandLine(words, {}, &operands); status >= 0) return status;
    if (operands.empty()) return Usage("no command given");
    return Usage("options go after the command \"" + operands[0] + "\"");
  }
  for (const auto& command : kCommands) {
    if (words[0] == command.name) return command.run({words.begin() + 1, words.end()});
  }
  return Usage("unknown command \"" + words[0] + "\"");
}

}  // namespace
}  // namespace vorlent::butil

int main(int argc, char** argv) {
  using namespace vorlent::butil;
  // Past a file-size limit a write fails (EFBIG) and is reported, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  // Only the character set is the locale's: save --csv writes UTF-8 text where it is UTF-8.
  // Numbers keep the C form whatever the locale (a decimal comma would change the CSV).
  std::setlocale(LC_CTYPE, "");
  std::vector<std::string> words(argv + 1, argv + argc);
  return vorlent::tools::CloseStandardOutput("vlt-butil", RunCommand(words));
}
