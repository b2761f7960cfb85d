// What a process really holds, read from /proc/PID/smaps (a header only: every bench/*.cc is a
// program of its own).
//
// Private memory is the pages that are anonymous or that the process has written in a private
// mapping: its heap, its stacks, copies of file data it made. Both figures come per mapping and
// overlap (an anonymous page the process wrote is in each), so each mapping counts the larger
// of the two and no page is counted twice. Pages of a file it only reads are the page cache's,
// shared with every reader of that file, and are counted apart, by file.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace vorlent::bench {

struct ProcessMemory {
  bool read = false;     // false when /proc/PID/smaps could not be read
  long private_kib = 0;  // anonymous or privately written, each page once
  // The mappings of the files the caller asked about.
  long mapped_rss_kib = 0;
  long mapped_pss_kib = 0;
};

// The memory of `pid`; `counted_file` picks the mapped files whose Rss and Pss are added up
// (it gets each mapping's path, "" for an anonymous one).
inline ProcessMemory ReadProcessMemory(
    pid_t pid, const std::function<bool(const std::string&)>& counted_file = nullptr) {
  ProcessMemory m;
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  if (!smaps) return m;
  std::string line;
  long anonymous = 0, private_dirty = 0;
  bool counted = false;
  auto end_mapping = [&] {
    m.private_kib += std::max(anonymous, private_dirty);
    anonymous = private_dirty = 0;
  };
  while (std::getline(smaps, line)) {
    size_t colon = line.find(':');
    size_t space = line.find(' ');
    bool field = colon != std::string::npos && colon < space;
    if (!field) {
      // A mapping's header: range, permissions, offset, device, inode, then the path if any.
      end_mapping();
      std::istringstream header(line);
      std::string range, perms, offset, device, inode;
      header >> range >> perms >> offset >> device >> inode;
      std::string path;
      std::getline(header >> std::ws, path);
      counted = counted_file && !path.empty() && path[0] == '/' && counted_file(path);
      continue;
    }
    long kib = std::atol(line.c_str() + colon + 1);
    std::string name = line.substr(0, colon);
    if (name == "Anonymous") anonymous = kib;
    if (name == "Private_Dirty") private_dirty = kib;
    if (counted && name == "Rss") m.mapped_rss_kib += kib;
    if (counted && name == "Pss") m.mapped_pss_kib += kib;
  }
  end_mapping();
  m.read = true;
  return m;
}

}  // namespace vorlent::bench
