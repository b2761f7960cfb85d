// vlt-recmgr: the multi-user record manager server (platform/btrieve/server.h) as a program.
// Several terminals' vorlent copies share it, and so share one record manager and one index
// build per file. Options, files and signals: vlt-recmgr(1), beside this file.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/btrieve/index_cache.h"
#include "platform/btrieve/record_manager.h"
#include "platform/btrieve/server.h"
#include "platform/btrieve/server_engine.h"
#include "platform/btrieve/server_socket.h"
#include "tools/command_line.h"

namespace vorlent {
namespace {

constexpr char kUsage[] =
    "Usage: vlt-recmgr [OPTION]...\n"
    "Serve Btrieve data files, read-only, to the vorlent copies of this user.\n"
    "\n"
    "  -s, --socket PATH      listen on PATH (default: %s)\n"
    "  -d, --daemon           detach and log to syslog once the socket listens\n"
    "  -f, --foreground       stay in the foreground and log to standard error (default)\n"
    "  -g, --allow-group NAME serve members of group NAME as well\n"
    "  -m, --max-clients N    serve at most N connections at once (default 256)\n"
    "  -u, --max-per-user N   serve at most N connections of one user (default: three\n"
    "                         quarters of --max-clients)\n"
    "  -i, --idle-timeout S   close a connection silent for S seconds, 0 never (default 1800)\n"
    "  -c, --cache-limit MIB  keep indexed files up to MIB MiB of memory and mappings\n"
    "                         (default 2048)\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "Exit status 0 after a clean stop, 1 when it cannot start, 2 for a command line it does\n"
    "not understand.\n";

constexpr long kMostClients = 65000;
// A day: longer would overflow the milliseconds the server counts in, and means "never" anyway.
constexpr long kLongestIdleSeconds = 24 * 60 * 60;
constexpr long kLargestCacheMib = long{1} << 30;

struct Settings {
  std::string socket_path;  // empty: the default place
  bool daemon = false;
  bool group_allowed = false;
  gid_t group = 0;
  int max_clients = 256;
  int max_per_user = 0;  // 0: the server's default share
  int idle_timeout_seconds = kDefaultIdleTimeoutSeconds;
  size_t cache_bytes = btrieve::kDefaultCacheBytes;
};

// The whole number `v` if it lies in [low, high], else false with a message naming `option`.
bool ParseNumber(const char* option, const char* v, long low, long high, long* out,
                 std::string* error) {
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(v, &end, 10);
  if (*v == 0 || *end != 0 || errno != 0 || n < low || n > high) {
    *error = std::string("--") + option + " wants a number from " + std::to_string(low) + " to " +
             std::to_string(high) + ": " + v;
    return false;
  }
  *out = n;
  return true;
}

// An option whose value is a whole number in [low, high], handed to `store`.
tools::Option NumberOption(const char* name, char letter, long low, long high,
                           std::function<void(long)> store) {
  return {name, letter, true, [=](const char* v, std::string* error) {
            long n = 0;
            if (!ParseNumber(name, v, low, high, &n, error)) return false;
            store(n);
            return true;
          }};
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "vlt-recmgr: %s\n", message.c_str());
  return 1;
}

// -1 to run, else the exit status to end with: 0 after --help or --version, 2 for a command
// line not understood, 1 for a group that does not exist (messages printed).
int ParseArguments(int argc, char** argv, Settings* s) {
  bool unknown_group = false;
  std::vector<tools::Option> options = {
      {"socket", 's', true,
       [&](const char* v, std::string*) {
         s->socket_path = v;
         return true;
       }},
      {"daemon", 'd', false, [&](const char*, std::string*) { return s->daemon = true; }},
      {"foreground", 'f', false,
       [&](const char*, std::string*) {
         s->daemon = false;
         return true;
       }},
      {"allow-group", 'g', true,
       [&](const char* v, std::string*) {
         const group* g = ::getgrnam(v);
         if (g == nullptr) {
           // The command line is understood; the system lacks the group.
           Fail(std::string("unknown group: ") + v);
           unknown_group = true;
           return true;
         }
         s->group_allowed = true;
         s->group = g->gr_gid;
         return true;
       }},
      NumberOption("max-clients", 'm', 1, kMostClients,
                   [&](long n) { s->max_clients = static_cast<int>(n); }),
      NumberOption("max-per-user", 'u', 1, kMostClients,
                   [&](long n) { s->max_per_user = static_cast<int>(n); }),
      NumberOption("idle-timeout", 'i', 0, kLongestIdleSeconds,
                   [&](long n) { s->idle_timeout_seconds = static_cast<int>(n); }),
      NumberOption("cache-limit", 'c', 1, kLargestCacheMib,
                   [&](long n) { s->cache_bytes = static_cast<size_t>(n) << 20; }),
  };
  std::vector<std::string> operands;
  switch (tools::ParseCommandLine("vlt-recmgr", argc, argv, options, &operands)) {
    case tools::Parsed::kRun:
      break;
    case tools::Parsed::kHelp:
      std::printf(kUsage, DefaultServerSocketPath().c_str());
      return 0;
    case tools::Parsed::kVersion:
      std::fputs(tools::VersionText("vlt-recmgr").c_str(), stdout);
      return 0;
    case tools::Parsed::kBad:
      return 2;
  }
  if (!operands.empty())
    return tools::CommandLineError("vlt-recmgr", "unexpected \"" + operands[0] + "\"");
  return unknown_group ? 1 : -1;
}

// Detaches into the background. Returns in the child, with a descriptor on which it reports
// whether it started (one byte, then any message); the parent waits for that and exits.
int Daemonize() {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) std::exit(Fail("cannot create a pipe"));
  pid_t pid = ::fork();
  if (pid < 0) std::exit(Fail("cannot fork"));
  if (pid > 0) {
    ::close(ready[1]);
    char buffer[512];
    ssize_t n = ::read(ready[0], buffer, sizeof buffer - 1);
    if (n > 0 && buffer[0] == 0) std::exit(0);
    if (n > 1) {
      buffer[n] = 0;
      std::exit(Fail(buffer + 1));
    }
    std::exit(Fail("the server ended before it listened"));
  }
  ::close(ready[0]);
  ::setsid();
  if (::chdir("/") != 0) {
    // Stays where it was started; nothing depends on it.
  }
  int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (null > 2) ::close(null);
  }
  return ready[1];
}

void Report(int fd, bool ok, const std::string& message) {
  std::string bytes(1, ok ? '\0' : '\1');
  bytes += message;
  if (::write(fd, bytes.data(), bytes.size()) < 0) {
    // The parent is gone; nobody to tell.
  }
  ::close(fd);
}

int Run(int argc, char** argv) {
  Settings settings;
  if (int status = ParseArguments(argc, argv, &settings); status >= 0) return status;
  if (settings.socket_path.empty()) {
    std::string failure;
    settings.socket_path = DefaultServerSocketPath(&failure);
    if (settings.socket_path.empty()) return Fail(failure);
  }

  int ready_fd = settings.daemon ? Daemonize() : -1;
  // The signals that stop the server are taken by sigwait below, on this thread only.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  if (settings.daemon) ::openlog("vlt-recmgr", LOG_PID, LOG_DAEMON);

  // Clients may be other users (--allow-group): files are read only through the descriptors
  // that clients open with their own rights and send, never by a path they name.
  btrieve::IndexCache cache(btrieve::kDefaultCachedFiles, settings.cache_bytes,
                            btrieve::IndexStore(btrieve::IndexStore::DefaultFolder()));
  btrieve::RecordManager manager(&cache, btrieve::FileAccess::kDescriptorsOnly);
  RecordManagerExecutor executor(manager);
  ServerOptions options;
  options.socket_path = settings.socket_path;
  options.max_connections = settings.max_clients;
  options.max_connections_per_user = settings.max_per_user;
  options.idle_timeout_ms = settings.idle_timeout_seconds * 1000;
  options.group_allowed = settings.group_allowed;
  options.group = settings.group;
  if (settings.daemon) {
    options.log = [](const std::string& line) { ::syslog(LOG_NOTICE, "%s", line.c_str()); };
  }
  RecordManagerServer server(executor, options);
  std::string error;
  if (!server.Start(&error)) {
    if (settings.daemon) {
      Report(ready_fd, false, error);
      return 1;
    }
    return Fail(error);
  }
  if (settings.daemon) {
    Report(ready_fd, true, "");
    ::syslog(LOG_NOTICE, "serving %s", settings.socket_path.c_str());
  } else {
    std::fprintf(stderr, "vlt-recmgr: serving %s\n", settings.socket_path.c_str());
  }
  int signal_number = 0;
  while (sigwait(&stop_signals, &signal_number) != 0) {
  }
  server.Stop();
  ServerStats stats = server.stats();
  std::string summary = "stopped; requests: " + std::to_string(stats.done) +
                        ", clients: " + std::to_string(stats.connections) +
                        ", index builds: " + std::to_string(cache.IndexBuilds()) +
                        ", indexes from the cache: " + std::to_string(cache.IndexLoads());
  if (settings.daemon) {
    ::syslog(LOG_NOTICE, "%s", summary.c_str());
  } else {
    std::fprintf(stderr, "vlt-recmgr: %s\n", summary.c_str());
  }
  return 0;
}

}  // namespace
}  // namespace vorlent

int main(int argc, char** argv) {
  return vorlent::tools::CloseStandardOutput("vlt-recmgr", vorlent::Run(argc, argv));
}
