// A data file's figures and keys as items and values, in the order `stat` shows them: what
// `save --sqlite` puts into its statistics table beside the records.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/btrieve/data_file.h"

namespace vorlent::butil {

struct Statistic {
  std::string item;
  std::variant<int64_t, std::string> value;
};

// The version, page size and pages, record lengths and kind, the records the file holds and
// the number its control record states, each key (unique or duplicates) and each of its
// segments (offset from 0, length, type, flags, collating sequence, null value), and the
// collating sequences.
std::vector<Statistic> FileStatistics(const btrieve::DataFile& file);

}  // namespace vorlent::butil
