// Every include of Vorlent's own code is checked: a file of the seven subsystem folders may
// include only the C library headers the logic uses, the PC interface (platform/pc/pc.h), files
// of its own folder and files of the folders below its own. The folders stack, lowest first:
//
//   screen -> windows -> views / recmgr -> browser -> popup -> startup
//
// (views and recmgr stand side by side: neither includes the other). No Linux header, no
// libvterm, nothing else of the platform, and no folder above, so the folders never form a cycle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/lint/include_lines.h"

namespace vorlent::testing {
namespace {

namespace fs = std::filesystem;

struct Folder {
  const char* name;
  int layer;
};
constexpr Folder kFolders[] = {{"screen", 0},  {"windows", 1}, {"views", 2},  {"recmgr", 2},
                               {"browser", 3}, {"popup", 4},   {"startup", 5}};

// The C library headers that the logic uses; anything else of the system is the platform's.
constexpr const char* kCHeaders[] = {"cassert", "cstdint", "cstdio", "cstdlib", "cstring"};
constexpr const char* kPcInterface = "platform/pc/pc.h";

// The layer of logic folder `name`, or -1 for any other folder.
int LayerOf(const std::string& name) {
  for (const Folder& f : kFolders) {
    if (name == f.name) return f.layer;
  }
  return -1;
}

// The folder part of an include such as "browser/page_line.h", or "" when it has none.
std::string FolderOf(const std::string& header) {
  size_t slash = header.find('/');
  return slash == std::string::npos ? "" : header.substr(0, slash);
}

// Why `header` may not be included from a file of `folder`, or "" when it may.
std::string WhyForbidden(const std::string& folder, const std::string& header) {
  for (const char* c : kCHeaders) {
    if (header == c) return "";
  }
  if (header == kPcInterface) return "";
  const std::string target = FolderOf(header);
  const int layer = LayerOf(target);
  if (layer < 0) return "is neither a C library header the logic uses, nor pc.h, nor logic";
  if (target == folder) return "";
  if (layer < LayerOf(folder)) return "";
  return layer == LayerOf(folder) ? "is a folder beside this one" : "is a folder above this one";
}

// The offences among the include lines of `text`, a file of `folder` shown as `name`.
std::vector<std::string> Offences(const std::string& folder, const std::string& name,
                                  std::istream& text) {
  std::vector<std::string> found;
  std::string line;
  for (int number = 1; std::getline(text, line); ++number) {
    const std::string header = IncludedHeader(line);
    if (header.empty()) continue;
    const std::string why = WhyForbidden(folder, header);
    if (!why.empty()) {
      found.push_back(name + ":" + std::to_string(number) + " " + header + " " + why);
    }
  }
  return found;
}

// Every .cc and .h file of the logic folders under `root`, each as folder and path.
std::vector<std::pair<std::string, fs::path>> LogicFiles(const fs::path& root) {
  std::vector<std::pair<std::string, fs::path>> files;
  for (const Folder& f : kFolders) {
    const fs::path dir = root / f.name;
    if (!fs::is_directory(dir)) continue;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
      const std::string ext = entry.path().extension().string();
      if (entry.is_regular_file() && (ext == ".cc" || ext == ".h")) {
        files.emplace_back(f.name, entry.path());
      }
    }
  }
  return files;
}

std::vector<std::string> TreeOffences(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& [folder, path] : LogicFiles(root)) {
    std::ifstream in(path);
    for (std::string& o : Offences(folder, fs::relative(path, root).string(), in)) {
      found.push_back(std::move(o));
    }
  }
  return found;
}

// Folder -> the other logic folders its files include.
std::map<std::string, std::set<std::string>> FolderIncludes(const fs::path& root) {
  std::map<std::string, std::set<std::string>> graph;
  for (const auto& [folder, path] : LogicFiles(root)) {
    graph[folder];
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      const std::string target = FolderOf(IncludedHeader(line));
      if (LayerOf(target) >= 0 && target != folder) graph[folder].insert(target);
    }
  }
  return graph;
}

// A cycle of the graph as "a -> b -> a", or "" when there is none.
std::string FindCycle(const std::map<std::string, std::set<std::string>>& graph) {
  std::map<std::string, int> state;  // 0 unseen, 1 on the path, 2 done
  std::vector<std::string> path;
  std::string cycle;
  auto visit = [&](auto& self, const std::string& node) -> void {
    state[node] = 1;
    path.push_back(node);
    auto it = graph.find(node);
    if (it != graph.end()) {
      for (const std::string& next : it->second) {
        if (!cycle.empty()) break;
        if (state[next] == 1) {
          for (auto at = std::find(path.begin(), path.end(), next); at != path.end(); ++at) {
            cycle += *at + " -> ";
          }
          cycle += next;
        } else if (state[next] == 0) {
          self(self, next);
        }
      }
    }
    path.pop_back();
    state[node] = 2;
  };
  for (const auto& [node, edges] : graph) {
    if (state[node] == 0 && cycle.empty()) visit(visit, node);
  }
  return cycle;
}

std::string Listing(const std::map<std::string, std::set<std::string>>& graph) {
  std::ostringstream out;
  for (const auto& [folder, targets] : graph) {
    out << folder << " ->";
    for (const std::string& t : targets) out << " " << t;
    out << "\n";
  }
  return out.str();
}

TEST(IncludeRules, EveryIncludeOfTheLogicFoldersIsAllowed) {
  const fs::path root = VORLENT_SOURCE_DIR;
  ASSERT_GT(LogicFiles(root).size(), 0u);
  const std::vector<std::string> offences = TreeOffences(root);
  EXPECT_TRUE(offences.empty()) << ::testing::PrintToString(offences);
}

TEST(IncludeRules, TheFoldersIncludeEachOtherWithoutACycle) {
  const auto graph = FolderIncludes(VORLENT_SOURCE_DIR);
  // The listing, for whoever reads the test's output.
  std::cout << "Includes between the logic folders:\n" << Listing(graph);
  EXPECT_EQ(FindCycle(graph), "") << Listing(graph);
  EXPECT_EQ(graph.size(), std::size(kFolders));
}

TEST(IncludeRules, APlantedForbiddenIncludeFails) {
  // A file of browser/ as someone might write it: every line marked "no" must be reported.
  const std::string planted =
      "#include \"browser/page_line.h\"\n"             // own folder
      "#include <cstring>\n"                           // a C header the logic uses
      "#include \"platform/pc/pc.h\"\n"                // the PC interface
      "#include \"views/view_table.h\"\n"              // a folder below
      "#include \"screen/text.h\"\n"                   // the lowest folder
      "#include <vterm.h>\n"                           // no: the terminal library
      "#include \"platform/host/resident_host.h\"\n"   // no: the platform's host
      "#include \"platform/pc/machine.h\"\n"           // no: the PC's implementation
      "#include <unistd.h>\n"                          // no: Linux
      "#include <vector>\n"                            // no: not a C header the logic uses
      "#include \"popup/activation.h\"\n"              // no: a folder above
      "#include \"tests/support/vorlent_state.h\"\n";  // no: not logic
  std::istringstream text(planted);
  const std::vector<std::string> found = Offences("browser", "browser/planted.cc", text);
  std::vector<int> lines;
  for (const std::string& o : found) lines.push_back(std::atoi(o.c_str() + o.find(':') + 1));
  EXPECT_EQ(lines, (std::vector<int>{6, 7, 8, 9, 10, 11, 12})) << ::testing::PrintToString(found);

  // Folders side by side may not include each other either.
  std::istringstream sideways("#include \"recmgr/record_operations.h\"\n");
  EXPECT_EQ(Offences("views", "views/planted.cc", sideways).size(), 1u);

  // The walk over a tree finds a planted file too, and the cycle it makes.
  const fs::path root = fs::temp_directory_path() / ("vlt-lint-" + std::to_string(::getpid()));
  fs::create_directories(root / "browser");
  fs::create_directories(root / "popup");
  std::ofstream(root / "browser" / "planted.cc") << "#include <vterm.h>\n"
                                                 << "#include \"popup/activation.h\"\n";
  std::ofstream(root / "popup" / "activation.h") << "#include \"browser/browser_page.h\"\n";
  EXPECT_EQ(TreeOffences(root).size(), 2u);
  EXPECT_NE(FindCycle(FolderIncludes(root)), "");
  fs::remove_all(root);
}

}  // namespace
}  // namespace vorlent::testing
