// What a process really holds, read from /proc/PID/smaps (a header only: every bench/*.cc is a
// program of its own).
//
// Private memory is the pages that are anonymous or privately dirty: its heap, its stacks,
// shared memory it made, and the copies it made by writing to a private mapping of a file.
// Both figures come per mapping and overlap (an anonymous page the process wrote is in each),
// so a mapping without a file counts the larger of the two, and no page is counted twice. In a
// mapping of a file only the anonymous pages count: a page of the file that was written to it
// lately and is not yet on disk shows as privately dirty in the one process mapping it, though
// it is the page cache's (a cache file just written, say). The pages of a file a process only
// reads are the page cache's, shared with every reader of that file, and are counted apart, by
// file.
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
  // The resident pages of the files the caller asked about, but the private copies counted
  // above.
  long mapped_rss_kib = 0;
};

// The memory of `pid`; `counted_file` picks the mapped files whose pages are added up (it gets
// each file mapping's path).
inline ProcessMemory ReadProcessMemory(
    pid_t pid, const std::function<bool(const std::string&)>& counted_file = nullptr) {
  ProcessMemory m;
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  if (!smaps) return m;
  std::string line;
  long anonymous = 0, private_dirty = 0;
  long rss = 0;
  bool counted = false, of_file = false;
  auto end_mapping = [&] {
    long own = of_file ? anonymous : std::max(anonymous, private_dirty);
    m.private_kib += own;
    if (counted) m.mapped_rss_kib += rss - own;
    anonymous = private_dirty = rss = 0;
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
      // Shared memory has a path too, but no file behind it.
      of_file = !path.empty() && path[0] == '/' && path.rfind("/memfd:", 0) != 0 &&
                path.rfind("/dev/zero", 0) != 0 && path.rfind("/SYSV", 0) != 0;
      counted = of_file && counted_file && counted_file(path);
      continue;
    }
    long kib = std::atol(line.c_str() + colon + 1);
    std::string name = line.substr(0, colon);
    if (name == "Anonymous") anonymous = kib;
    if (name == "Private_Dirty") private_dirty = kib;
    if (name == "Rss") rss = kib;
  }
  end_mapping();
  m.read = true;
  return m;
}

}  // namespace vorlent::bench
