// What a vlt-butil command may do to the file it writes. The writing itself, and the targets
// that are never written whatever the command (directories, an input, ...), are
// SaveFileAtomically's (platform/btrieve/save_file.h); these rules add what each command
// guards beyond that, each lifted by --force.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vorlent::butil {

struct OutputRules {
  // --force: must_be_new, keep_btrieve, keep_regular and a read-only target give way.
  bool force = false;
  // create: the path must not exist.
  bool must_be_new = false;
  // save: an existing Btrieve data file is not replaced.
  bool keep_btrieve = false;
  // save --sqlite: no existing regular file is replaced (a database, most likely); a device or
  // FIFO is written.
  bool keep_regular = false;
  // load: the file is read and written back, which only a regular file can be.
  bool regular_only = false;
  // The files the command reads; "-" is standard input.
  std::vector<std::string> inputs;
};

// Whether `path` may be written under `rules`, looked at before any work is done. False, with
// `error` saying why (and how to force it where that is possible).
bool CheckOutput(const std::string& path, const OutputRules& rules, std::string* error);

// For output to standard output ("-"): false, with `error` saying why, when standard output is
// one of the inputs (a shell's >> onto the file being read).
bool CheckStandardOutput(const OutputRules& rules, std::string* error);

// Checks again and writes `image` to `path`.
bool WriteOutput(const std::string& path, std::span<const uint8_t> image, const OutputRules& rules,
                 std::string* error);

// Whether the file at `path` begins as a Btrieve data file does: the control record's
// signature, of the old format (versions 3 to 5) or of the new one (6 and later, including
// versions and kinds the reader refuses, which are no less someone's data).
bool LooksLikeBtrieveFile(const std::string& path);

}  // namespace vorlent::butil
