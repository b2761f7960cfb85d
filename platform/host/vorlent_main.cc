// vorlent: the program. It sets up the terminal PC over the user's terminal, the resident host
// and the in-process record manager, and runs start-up, which either answers a resident copy
// or goes resident over the user's shell until that shell ends.
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/btrieve/multi_user_client.h"
#include "platform/btrieve/server_socket.h"
#include "platform/btrieve/single_user.h"
#include "platform/host/resident_host.h"
#include "platform/host/user_settings.h"
#include "platform/pc/pc.h"
#include "platform/pc/program_path.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_pc.h"
#include "popup/tsr_host.h"
#include "startup/startup.h"

namespace {

constexpr char kHelpText[] =
    "Usage: vorlent [/U]\n"
    "Stays resident in this terminal over your shell; Alt+LeftShift+R pops up a browser of\n"
    "the Btrieve files that VLT.DSC describes. VLT.DSC and the data files are found in the\n"
    "directory of the path vorlent was started by (./vorlent, a link to it in the data\n"
    "directory), or in the current directory when vorlent was found through PATH.\n"
    "\n"
    "  /U         ask the resident copy to remove itself\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Settings, read at start-up from $XDG_CONFIG_HOME/vorlent/vorlent.conf (else\n"
    "~/.config/vorlent/vorlent.conf), one \"name = value\" a line, # starts a comment:\n"
    "  typed-fields = yes|no  show, paste and search number, date and time fields as\n"
    "                         their values (default no)\n"
    "  hot-key = KEY          the pop-up's key: alt+x, ctrl+b, ctrl+alt+v, f7, shift+f9, ...\n"
    "                         (default Alt+LeftShift+R)\n"
    "  paste-trim = yes|no    leave out the paste value's trailing blanks (default no)\n"
    "  paste-enter = yes|no   type Enter after the paste value (default yes)\n"
    "\n"
    "See vorlent(1), vorlent.conf(5) and vlt.dsc(5).\n";

// A Linux command line's two words, answered before start-up sees the command line: both
// print and end with status 0. True when `word` was one of them.
bool AnswerInformationWord(const char* word, int* status) {
  const char* text = nullptr;
  if (std::strcmp(word, "--help") == 0) text = kHelpText;
  if (std::strcmp(word, "--version") == 0) text = "vorlent (Vorlent) " VORLENT_VERSION "\n";
  if (text == nullptr) return false;
  bool written = std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
  // Output that standard output does not take is a failure, said as the tools say it.
  if (!written) std::fprintf(stderr, "vorlent: write error: %s\n", std::strerror(errno));
  *status = written ? 0 : 1;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  if (argc > 1 && AnswerInformationWord(argv[1], &status)) return status;
  std::setlocale(LC_ALL, "");
  static vorlent::TerminalCaps caps;
  // The terminal's character set is the locale's: UTF-8, or a single-byte one.
  const char* codeset = nl_langinfo(CODESET);
  caps.SetUtf8(codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0);
  caps.Load(nullptr);
  static vorlent::TerminalPc pc(caps, STDOUT_FILENO);
  static vorlent::ResidentHost host(pc, STDIN_FILENO, STDOUT_FILENO);
  // The user's configuration file, read before anything is shown: its problems come first on
  // standard error, and the settings they concern keep their defaults.
  vorlent::UserSettings settings;
  std::string problems;
  vorlent::LoadUserSettings(vorlent::UserSettingsPath(), &settings, &problems);
  std::fputs(problems.c_str(), stderr);
  pc.set_choices(settings.choices);
  host.Choose(settings.hot_key, settings.paste_trim, settings.paste_enter);
  vorlent::BindPc(pc);
  vorlent::BindHost(host);
  vorlent::LoadSingleUserRecordManager(pc);
  // Vorlent asks on interrupt 2Fh at its first record manager call whether vlt-recmgr answers;
  // if it does, every terminal's requests go to that one server and share its indexes.
  vorlent::LoadMultiUserClient(pc, vorlent::DefaultServerSocketPath().c_str());

  // Start-up finds the description file beside the program by the path it was started by, or
  // in the current directory for a program found through PATH (ResolveProgramPath). When that
  // cannot be resolved, the word as given goes on, and start-up judges it.
  static char path[4096];
  std::vector<const char*> args(argv, argv + argc);
  if (args.empty()) args.push_back("");
  if (vorlent::ResolveProgramPath(args[0], path, sizeof path)) args[0] = path;
  return vorlent::StartUp(static_cast<int>(args.size()), args.data());
}
