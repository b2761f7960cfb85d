// vorlent: the program. It sets up the terminal PC over the user's terminal, the resident host
// and the in-process record manager, and runs start-up, which either answers a resident copy
// or goes resident over the user's shell until that shell ends.
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <vector>

#include "platform/btrieve/multi_user_client.h"
#include "platform/btrieve/server_socket.h"
#include "platform/btrieve/single_user.h"
#include "platform/host/resident_host.h"
#include "platform/pc/pc.h"
#include "platform/pc/program_path.h"
#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_pc.h"
#include "popup/tsr_host.h"
#include "startup/startup.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  static vorlent::TerminalCaps caps;
  // The terminal's character set is the locale's: UTF-8, or a single-byte one.
  const char* codeset = nl_langinfo(CODESET);
  caps.SetUtf8(codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0);
  caps.Load(nullptr);
  static vorlent::TerminalPc pc(caps, STDOUT_FILENO);
  static vorlent::ResidentHost host(pc, STDIN_FILENO, STDOUT_FILENO);
  vorlent::BindPc(pc);
  vorlent::BindHost(host);
  vorlent::LoadSingleUserRecordManager(pc);
  // Vorlent asks on interrupt 2Fh at its first record manager call whether vlt-recmgr answers;
  // if it does, every terminal's requests go to that one server and share its indexes.
  vorlent::LoadMultiUserClient(pc, vorlent::DefaultServerSocketPath().c_str());

  // Start-up finds the description file beside the program by the path it was started by.
  // When that cannot be resolved, the word as given goes on, and start-up judges it.
  static char path[4096];
  std::vector<const char*> args(argv, argv + argc);
  if (args.empty()) args.push_back("");
  if (vorlent::ResolveProgramPath(args[0], path, sizeof path)) args[0] = path;
  return vorlent::StartUp(static_cast<int>(args.size()), args.data());
}
