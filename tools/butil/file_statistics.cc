// A data file's figures as items and values (see file_statistics.h).
#include "tools/butil/file_statistics.h"

#include <cstdio>

namespace vorlent::butil {
namespace {

// Flattens a data file's layout into item and value pairs, figures as integers and descriptions as
// text. FileStatistics goes from file-wide figures through the keys to the collating sequences,
// and callers get the entries in that order. SegmentText condenses each key segment into one text,
// with Hex for its flags and null value.
std::string Hex(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%04X", v);
  return b;
}

std::string SegmentText(const btrieve::FileLayout& l, const btrieve::KeySegment& s) {
  std::string text = "offset " + std::to_string(s.offset) + ", length " + std::to_string(s.length) +
                     ", " + btrieve::KeyTypeName(s.type) + ", flags " + Hex(s.flags);
  // A negative acs means no collating sequence; any other value must be a valid index into the
  // layout's list.
  if (s.acs >= 0) text += ", ACS " + l.collatingSequences[s.acs].name;
  if (s.flags & (btrieve::key_flag::kNull | btrieve::key_flag::kManual))
    text += ", null " + Hex(s.nullValue);
  return text;
}

}  // namespace

std::vector<Statistic> FileStatistics(const btrieve::DataFile& file) {
  const btrieve::FileLayout& l = file.layout;
  std::vector<Statistic> out;
  std::string version = l.format == btrieve::FileFormat::kOld
                            ? std::to_string(l.version) + " (old format)"
                            : btrieve::VersionName(l.version);
  out.push_back({"version", version});
  out.push_back({"page size", int64_t{l.pageSize}});
  out.push_back({"pages", int64_t{l.pageCount}});
  out.push_back({"record length", int64_t{l.recordLength}});
  out.push_back({"physical record length", int64_t{l.physicalRecordLength}});
  // Compression is tested first, so a layout both compressed and variable reads "data-compressed".
  out.push_back({"record kind", std::string(l.compressed ? "data-compressed"
                                            : l.variable ? "variable-length"
                                                         : "fixed-length")});
  out.push_back({"records", static_cast<int64_t>(file.RecordCount())});
  out.push_back({"records stated", int64_t{l.controlRecordCount}});
  out.push_back({"keys", static_cast<int64_t>(l.keys.size())});
  for (size_t k = 0; k < l.keys.size(); ++k) {
    const btrieve::KeyDefinition& key = l.keys[k];
    // Keys count from 0 but segments from 1, so the first segment of all is "key 0 segment 1".
    std::string name = "key " + std::to_string(k);
    out.push_back({name, std::string(key.duplicates() ? "duplicates" : "unique")});
    for (size_t s = 0; s < key.segments.size(); ++s) {
      out.push_back({name + " segment " + std::to_string(s + 1), SegmentText(l, key.segments[s])});
    }
  }
  // Two sequences give two entries with the same item, so an item is not a unique key.
  for (const btrieve::CollatingSequence& acs : l.collatingSequences) {
    out.push_back({"collating sequence", acs.name});
  }
  return out;
}

}  // namespace vorlent::butil
