// The key description that `vlt-butil create` takes on its command line, turned into a file
// layout: keys of segments OFFSET:LENGTH:TYPE[:FLAG,...] joined by '+', and named collating
// sequences.
#pragma once

#include <string>

#include "platform/btrieve/file_layout.h"

namespace vorlent::butil {

// Parses one --key value into `layout` (after its collating sequences are known). False, with
// `error` saying what is wrong, for a description that cannot be a key.
bool ParseKey(const std::string& text, btrieve::FileLayout* layout, std::string* error);

// Parses one --acs value NAME=upper, NAME=lower or NAME=@FILE (a 256-byte table, or 265 bytes:
// 0xAC, an 8-byte name, the table) and adds it to `layout`.
bool ParseCollatingSequence(const std::string& text, btrieve::FileLayout* layout,
                            std::string* error);

// The type named `name` (string, integer, ...); false when there is none.
bool ParseKeyType(const std::string& name, btrieve::KeyType* type);

// Parses a whole number (decimal, or hexadecimal after 0x) in [low, high].
bool ParseNumber(const std::string& text, long low, long high, long* value);

}  // namespace vorlent::butil
