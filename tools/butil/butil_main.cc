// vlt-butil: makes and inspects Btrieve data files. `create` writes an empty 6.0 file from a
// key description, `load` adds records from a sequential or CSV file, `stat` shows a file's
// figures and keys, `save` writes its records in the order of a key.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/btrieve/data_file.h"
#include "platform/btrieve/file_writer.h"
#include "platform/btrieve/key_index.h"
#include "platform/btrieve/status.h"
#include "tools/butil/csv_import.h"
#include "tools/butil/key_description.h"
#include "tools/butil/sequential_file.h"

namespace vorlent::butil {
namespace {

using btrieve::FileLayout;
using btrieve::KeyType;

const char kUsage[] =
    "Usage: vlt-butil COMMAND FILE [ARGUMENTS]\n"
    "Make and inspect Btrieve data files.\n"
    "\n"
    "  create FILE --record-length N [--page-size N] [--variable | --compress]\n"
    "              [--acs NAME=upper|lower|@TABLE]... [--key KEY]...\n"
    "      Write an empty Btrieve 6.0 file. KEY is SEGMENT[+SEGMENT...]; a SEGMENT is\n"
    "      OFFSET:LENGTH:TYPE[:FLAG,...] with the offset counted from 0. TYPE is one of\n"
    "      string zstring lstring integer unsigned autoinc float bfloat date time decimal\n"
    "      money numeric logical note lvar binary. FLAGs: dup (linked duplicates),\n"
    "      repdup (repeating duplicates), mod, desc, nocase, acs=NAME, null=BYTE,\n"
    "      manual=BYTE. Page size 512 to 4096 in steps of 512 (default 4096). With\n"
    "      --compress the records are stored data-compressed and may have any length\n"
    "      that holds their keys.\n"
    "  load FILE INPUT [--csv --field OFFSET:LENGTH:TYPE... [--header]]\n"
    "      Add the records of INPUT (- for standard input): a sequential file, each record\n"
    "      as LENGTH,BYTES followed by carriage return and line feed; or with --csv a CSV\n"
    "      file, one --field per column (dates YYYY-MM-DD, times HH:MM[:SS[.hh]]). An\n"
    "      autoinc key field of zero gets the next number.\n"
    "  stat FILE\n"
    "      Show the version, page size, record lengths, record count and keys (and an\n"
    "      owner name's access, compressed records' lengths).\n"
    "  save FILE OUTPUT [--key N]\n"
    "      Write every record in the order of key N (default 0) to OUTPUT (- for standard\n"
    "      output) in the sequential format. A null or manual key leaves out the records\n"
    "      whose key is null; their number is reported. A file without keys is saved\n"
    "      in physical order.\n"
    "\n"
    "Files are written to a temporary name and renamed, so a failed command leaves the\n"
    "target as it was. What vlt-butil writes is a 6.0 file with its control records, page\n"
    "allocation table, collating sequences, data and variable pages and duplicate chains,\n"
    "but WITHOUT Btrieve's own index pages: the Vorlent record manager builds its indexes\n"
    "itself, while a real Btrieve engine cannot use such a file. load rewrites a file the\n"
    "same way, so it refuses files that hold Btrieve index pages, and old-format files.\n"
    "Exit status 0 on success, 1 on failure, 2 for a command line it does not understand.\n";

int Usage(const std::string& why) {
  std::cerr << "vlt-butil: " << why << "\nTry 'vlt-butil --help'.\n";
  return 2;
}

int Failure(const std::string& why) {
  std::cerr << "vlt-butil: " << why << "\n";
  return 1;
}

bool ReadInput(const std::string& name, std::string* text) {
  if (name == "-") {
    text->assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return !std::cin.bad();
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Reads a data file; on failure prints why and answers false.
bool Read(const std::string& path, btrieve::DataFile* file) {
  std::string bytes;
  if (!ReadInput(path, &bytes)) {
    Failure("cannot read " + path + ": " + std::strerror(errno));
    return false;
  }
  int16_t s = btrieve::ReadDataFile(
      btrieve::Bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), file);
  if (s != btrieve::status::kSuccess) {
    Failure(path + ": status " + std::to_string(s) + ": " + file->note);
    return false;
  }
  if (!file->note.empty()) std::cerr << "vlt-butil: " << path << ": " << file->note << "\n";
  return true;
}

int Create(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("create needs a file name");
  FileLayout layout;
  layout.pageSize = 4096;
  long record_length = -1;
  std::vector<std::string> keys;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool has_value = i + 1 < args.size();
    long n;
    std::string error;
    if (a == "--variable") {
      layout.variable = true;
    } else if (a == "--compress") {
      layout.compressed = true;
    } else if (a == "--record-length" && has_value) {
      if (!ParseNumber(args[++i], 1, 65535, &record_length)) return Usage("bad record length");
    } else if (a == "--page-size" && has_value) {
      if (!ParseNumber(args[++i], 512, 4096, &n)) return Usage("bad page size");
      layout.pageSize = static_cast<uint16_t>(n);
    } else if (a == "--acs" && has_value) {
      if (!ParseCollatingSequence(args[++i], &layout, &error)) return Usage(error);
    } else if (a == "--key" && has_value) {
      keys.push_back(args[++i]);
    } else {
      return Usage("create: unexpected \"" + a + "\"");
    }
  }
  if (record_length < 0) return Usage("create needs --record-length");
  if (layout.variable && layout.compressed)
    return Usage("--variable and --compress exclude each other");
  layout.recordLength = static_cast<uint16_t>(record_length);
  for (const std::string& k : keys) {
    std::string error;
    if (!ParseKey(k, &layout, &error)) return Usage(error);
  }
  std::vector<uint8_t> image;
  std::string error;
  if (!btrieve::WriteDataFile(layout, {}, &image, &error)) return Failure(error);
  if (!btrieve::SaveFileAtomically(args[0], image, &error)) return Failure(error);
  return 0;
}

// Gives each autoincrement field that is zero the number after the highest so far.
void NumberAutoincrements(const FileLayout& layout, size_t first_new,
                          btrieve::RecordList* records) {
  for (const btrieve::KeyDefinition& key : layout.keys) {
    for (const btrieve::KeySegment& s : key.segments) {
      if (s.type != KeyType::kAutoincrement) continue;
      auto value = [&](size_t r) {
        int64_t v = 0;
        std::memcpy(&v, records->data(r) + s.offset, s.length);
        if (s.length < 8 && (v >> (8 * s.length - 1)) & 1) v -= int64_t{1} << (8 * s.length);
        return v;
      };
      int64_t highest = 0;
      for (size_t r = 0; r < records->size(); ++r) highest = std::max(highest, value(r));
      for (size_t r = first_new; r < records->size(); ++r) {
        if (value(r) != 0) continue;
        int64_t next = ++highest;
        std::memcpy(records->mutable_data(r) + s.offset, &next, s.length);
      }
    }
  }
}

int Load(const std::vector<std::string>& args) {
  if (args.size() < 2) return Usage("load needs a file and an input");
  bool csv = false, header = false;
  std::vector<CsvField> fields;
  for (size_t i = 2; i < args.size(); ++i) {
    std::string error;
    if (args[i] == "--csv") {
      csv = true;
    } else if (args[i] == "--header") {
      header = true;
    } else if (args[i] == "--field" && i + 1 < args.size()) {
      CsvField f;
      if (!ParseCsvField(args[++i], &f, &error)) return Usage(error);
      fields.push_back(f);
    } else {
      return Usage("load: unexpected \"" + args[i] + "\"");
    }
  }
  if (csv && fields.empty()) return Usage("load --csv needs a --field for each column");
  if (!csv && (header || !fields.empty())) return Usage("--field and --header go with --csv");
  btrieve::DataFile file;
  if (!Read(args[0], &file)) return 1;
  const FileLayout& layout = file.layout;
  if (layout.format != btrieve::FileFormat::kNew) {
    return Failure(args[0] +
                   (layout.format == btrieve::FileFormat::kOld
                        ? " is an old-format file"
                        : " is a version " + btrieve::VersionName(layout.version) + " file") +
                   "; vlt-butil writes 6.0 files only");
  }
  for (const btrieve::KeyDefinition& k : layout.keys) {
    if (k.rootPage != btrieve::kNoPage) {
      return Failure(args[0] + " holds Btrieve's own index pages, which vlt-butil cannot keep");
    }
  }
  btrieve::RecordList records;
  for (size_t i = 0; i < file.records.size(); ++i)
    records.Add(file.RecordData(i), file.records[i].length);
  size_t first_new = records.size();
  std::string text, error;
  if (!ReadInput(args[1], &text))
    return Failure("cannot read " + args[1] + ": " + std::strerror(errno));
  // Compressed records are as long as their CSV fields reach.
  uint16_t csv_length = layout.recordLength;
  if (layout.compressed) {
    for (const CsvField& f : fields)
      csv_length = std::max<uint16_t>(csv_length, f.offset + f.length);
  }
  bool ok = csv ? CsvRecords(text, header, fields, csv_length, &records, &error)
                : ParseSequential(text, &records, &error);
  if (!ok) return Failure(args[1] + ": " + error);
  for (size_t i = first_new; i < records.size(); ++i) {
    size_t n = records.length(i);
    if (layout.compressed) break;  // the writer checks that each holds its keys
    if (layout.variable ? n < layout.recordLength : n != layout.recordLength) {
      return Failure(args[1] + ": record " + std::to_string(i - first_new + 1) + " is " +
                     std::to_string(n) + " bytes long; the record length is " +
                     std::to_string(layout.recordLength));
    }
  }
  NumberAutoincrements(layout, first_new, &records);
  std::vector<uint8_t> image;
  if (!btrieve::WriteDataFile(layout, records, &image, &error)) return Failure(error);
  if (!btrieve::SaveFileAtomically(args[0], image, &error)) return Failure(error);
  return 0;
}

std::string Hex(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%04X", v);
  return b;
}

int Stat(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage("stat takes one file");
  btrieve::DataFile file;
  if (!Read(args[0], &file)) return 1;
  const FileLayout& l = file.layout;
  std::string version = l.format == btrieve::FileFormat::kOld
                            ? std::to_string(l.version) + " (old format)"
                            : btrieve::VersionName(l.version);
  std::cout << "File: " << args[0] << "\n"
            << "Version: " << version << "\n"
            << "Page size: " << l.pageSize << "\n"
            << "Record length: " << l.recordLength << "\n"
            << "Physical record length: " << l.physicalRecordLength << "\n"
            << "Variable-length records: " << (l.variable ? "yes" : "no") << "\n"
            << "Record kind: "
            << (l.compressed ? "data-compressed"
                : l.variable ? "variable-length"
                             : "fixed-length")
            << "\n";
  if (l.format == btrieve::FileFormat::kV8) {
    std::cout << "Control record and allocation table copies: " << l.copyBytes << " bytes\n"
              << "Page allocation pairs: " << l.allocationPairs << "\n"
              << "System data: "
              << (l.systemDataBytes ? std::to_string(l.systemDataBytes) + " bytes a record"
                                    : "none")
              << "\n";
  }
  if (l.compressed) {
    uint32_t shortest = UINT32_MAX, longest = 0;
    for (const btrieve::RecordRef& r : file.records) {
      shortest = std::min(shortest, r.length);
      longest = std::max(longest, r.length);
    }
    std::cout << "Data-compressed records: yes";
    if (!file.records.empty()) {
      std::cout << ", " << shortest << " to " << longest << " bytes decoded";
    }
    std::cout << "\n";
  }
  if (l.ownerAccess >= 0) {
    std::cout << "Owner name: set, " << btrieve::OwnerAccessText(l.ownerAccess) << " (access code "
              << l.ownerAccess << ")\n";
  }
  std::cout << "Records: " << file.records.size() << "\n"
            << "Keys: " << l.keys.size() << "\n";
  for (size_t k = 0; k < l.keys.size(); ++k) {
    const btrieve::KeyDefinition& key = l.keys[k];
    std::cout << "Key " << k << ":" << (key.duplicates() ? " duplicates" : " unique") << "\n";
    for (const btrieve::KeySegment& s : key.segments) {
      std::cout << "  offset " << s.offset << ", length " << s.length << ", "
                << btrieve::KeyTypeName(s.type) << ", flags " << Hex(s.flags);
      if (s.acs >= 0) std::cout << ", ACS " << l.collatingSequences[s.acs].name;
      if (s.flags & (btrieve::key_flag::kNull | btrieve::key_flag::kManual)) {
        std::cout << ", null " << Hex(s.nullValue);
      }
      std::cout << "\n";
    }
  }
  for (const btrieve::CollatingSequence& acs : l.collatingSequences) {
    std::cout << "Collating sequence: " << acs.name << "\n";
  }
  return 0;
}

// Writes saved records to `output` (- for standard output).
int WriteSaved(const std::string& output, const std::string& out) {
  if (output == "-") {
    std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
    std::cout.flush();
    return std::cout.good() ? 0 : Failure("cannot write standard output");
  }
  std::string error;
  std::vector<uint8_t> bytes(out.begin(), out.end());
  if (!btrieve::SaveFileAtomically(output, bytes, &error)) return Failure(error);
  return 0;
}

int Save(const std::vector<std::string>& args) {
  if (args.size() < 2) return Usage("save needs a file and an output");
  long key = 0;
  bool key_given = false;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--key" && i + 1 < args.size()) {
      key_given = true;
      if (!ParseNumber(args[++i], 0, 118, &key)) return Usage("bad key number");
    } else {
      return Usage("save: unexpected \"" + args[i] + "\"");
    }
  }
  btrieve::DataFile file;
  if (!Read(args[0], &file)) return 1;
  std::string out;
  auto append = [&](size_t record) {
    AppendSequential(std::string_view(reinterpret_cast<const char*>(file.RecordData(record)),
                                      file.records[record].length),
                     &out);
  };
  // A file without keys has only its physical order.
  if (file.layout.keys.empty() && !key_given) {
    for (size_t r = 0; r < file.records.size(); ++r) append(r);
    return WriteSaved(args[1], out);
  }
  if (key >= static_cast<long>(file.layout.keys.size())) {
    return Failure(args[0] + " has no key " + std::to_string(key));
  }
  btrieve::KeyIndex index(file, static_cast<int>(key));
  for (size_t r = 0; r < index.size(); ++r) append(index.RecordAt(r));
  // A null or manual key leaves records out of its order; say so rather than let the output
  // pass for the whole file.
  if (size_t left_out = file.records.size() - index.size(); left_out > 0) {
    std::cerr << "vlt-butil: " << left_out << (left_out == 1 ? " record is" : " records are")
              << " not saved: key " << key << " leaves out records whose key is null\n";
  }
  return WriteSaved(args[1], out);
}

}  // namespace
}  // namespace vorlent::butil

int main(int argc, char** argv) {
  using namespace vorlent::butil;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
  }
  if (args.empty()) return Usage("no command given");
  std::string command = args[0];
  args.erase(args.begin());
  if (command == "create") return Create(args);
  if (command == "load") return Load(args);
  if (command == "stat") return Stat(args);
  if (command == "save") return Save(args);
  return Usage("unknown command \"" + command + "\"");
}
