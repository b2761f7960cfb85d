// Writes a Btrieve 6.0 data file: two control records, the page allocation table, collating
// sequence pages, data pages with their duplicate chains, and variable pages for the parts of
// variable-length records beyond the fixed length, or for the whole run-length image of each
// record of a data-compressed file. It writes no index pages: engines that walk
// Btrieve's own B-trees cannot use these files; this record manager builds its indexes itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/btrieve/file_layout.h"
#include "platform/btrieve/record_list.h"
// The images are written to disk with SaveFileAtomically.
#include "platform/btrieve/save_file.h"

namespace vorlent::btrieve {

struct WriteOptions {
  // Where each record goes: placement[i] is the record (in insertion order) stored in the i-th
  // slot. Empty: insertion order. Duplicate chains always follow insertion order.
  std::vector<uint32_t> placement;
};

// Lays out `records` (insertion order) under `layout`: its page size, record length, variable
// and compressed flags, keys and collating sequences are used; everything else is computed.
// Compressed records may have any length that holds their keys, up to 65535 bytes. False, with
// `error` saying why, for a layout that does not fit or records that do not match it (also a
// repeated value of a key without duplicates). Where the refusal is about one record (its
// length, a repeated value), `*refused_record` is its index in `records`, else SIZE_MAX.
bool WriteDataFile(const FileLayout& layout, const RecordList& records, std::vector<uint8_t>* image,
                   std::string* error, const WriteOptions& options = {},
                   size_t* refused_record = nullptr);

}  // namespace vorlent::btrieve
