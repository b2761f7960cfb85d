// vorlent: the program. It sets up the terminal PC over the user's terminal, the resident host
// and the in-process record manager, and runs start-up, which either answers a resident copy
// or goes resident over the user's shell until that shell ends.
#include <unistd.h>

#include <clocale>
#include <vector>

#include "platform/host/resident_host.h"
#include "platform/pc/pc.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_pc.h"
#include "startup/startup.h"
#include "startup/tsr_host.h"

#if __has_include("platform/btrieve/single_user.h")
#include "platform/btrieve/single_user.h"
#define VORLENT_HAS_RECORD_MANAGER 1
#endif
#if __has_include("platform/pc/program_path.h")
#include "platform/pc/program_path.h"
#define VORLENT_HAS_PROGRAM_PATH 1
#endif

namespace {

// The program's absolute path as it was started, symbolic links kept.
std::vector<char> ProgramPathFromArgv0(const char* argv0) {
  std::vector<char> path(vorlent::kProgramPathBytes + 1, '\0');
#ifdef VORLENT_HAS_PROGRAM_PATH
  if (vorlent::ResolveProgramPath(argv0, path.data(), path.size())) return path;
#endif
  std::string s = argv0 != nullptr ? argv0 : "";
  if (!s.empty() && s[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) != nullptr) s = std::string(cwd) + "/" + s;
  }
  path.assign(s.begin(), s.end());
  path.push_back('\0');
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  static vorlent::TerminalCaps caps;
  caps.Load(nullptr);
  static vorlent::TerminalPc pc(caps, STDOUT_FILENO);
  static vorlent::ResidentHost host(pc, STDIN_FILENO, STDOUT_FILENO);
  vorlent::BindPc(pc);
  vorlent::BindHost(host);
#ifdef VORLENT_HAS_RECORD_MANAGER
  vorlent::LoadSingleUserRecordManager(pc);
#endif

  std::vector<char> path = ProgramPathFromArgv0(argc > 0 ? argv[0] : nullptr);
  std::vector<const char*> args(argv, argv + argc);
  if (args.empty()) args.push_back(nullptr);
  args[0] = path.data();
  return vorlent::StartUp(static_cast<int>(args.size()), args.data());
}
