// How much the resident host costs, measured on a pseudo-terminal of the benchmark's own, in one
// run against the bare terminal (the program straight on the pty) and against tmux: output
// throughput, keystroke round trip, hot key to the first frame, the bytes of a screen update;
// over a file of a million records, the time to its first screen (index built, and in a second
// vorlent with the index cached on disk) and the host's private memory before the first
// pop-up, after browsing the file and after many pop-ups over it.
//
//   bench_terminal_host [pop-ups] [throughput] [keys] [popup]
//
// Pop-ups default to 1000; naming sections runs only those (all by default).
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/pty_harness.h"
#include "bench/run_folder.h"
#include "bench/screen_model.h"

namespace vorlent::bench {
namespace {

namespace fs = std::filesystem;

struct Setup {
  std::string self;     // this program, which also runs the plain relay
  std::string dir;      // demo data, workloads, the shell wrapper
  std::string vorlent;  // the program
  std::string tmux_conf;
  std::string tmux_socket;  // in `dir`, so that it goes with it
  bool have_tmux = false;
};

// The plain relay copies a second pseudo-terminal's output to the first and does nothing else:
// what that second terminal alone costs, the floor for anything that passes output through.
enum class Under { kBare, kRelay, kHost, kTmux };
const char* Name(Under u) {
  switch (u) {
    case Under::kBare:
      return "bare pty";
    case Under::kRelay:
      return "relay";
    case Under::kHost:
      return "vorlent";
    case Under::kTmux:
      return "tmux";
  }
  return "";
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

std::vector<std::string> Command(const Setup& s, Under under, const std::string& command,
                                 std::vector<std::string>* environment) {
  switch (under) {
    case Under::kBare:
      return {"/bin/sh", "-c", command};
    case Under::kRelay:
      return {s.self, "--relay", "/bin/sh", "-c", command};
    case Under::kHost:
      environment->push_back("SHELL=" + s.dir + "/bench-shell");
      environment->push_back("VORLENT_BENCH_COMMAND=" + command);
      // The record manager in vorlent's own process, never a vlt-recmgr the user may run.
      environment->push_back("VORLENT_RECMGR_SOCKET=" + s.dir + "/no-recmgr.sock");
      return {"/bin/sh", "-c", "cd " + s.dir + " && exec ./vorlent"};
    case Under::kTmux:
      return {"tmux", "-S", s.tmux_socket, "-f", s.tmux_conf, "new-session",
              "-x",   "80", "-y",          "25", command};
  }
  return {};
}

// Seconds from start to end of `command` under `under`, best of `rounds`.
double TimeRun(const Setup& s, Under under, const std::string& command, int rounds) {
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    std::vector<std::string> env;
    PtyHarness h;
    auto start = Clock::now();
    if (!h.Start(Command(s, under, command, &env), env)) return -1;
    h.WaitForExit();
    best = std::min(best, Seconds(Clock::now() - start));
  }
  return best;
}

// A data file of a million customers, and a description file whose first view browses it.
bool MakeMillionRecordView(const Setup& s) {
  {
    std::ofstream csv(s.dir + "/big.csv");
    csv << "number,number_text,name,city,phone\n";
    char line[128];
    for (int i = 0; i < 1000000; ++i) {
      std::snprintf(line, sizeof line, "%d,%06d,\"Name %07d\",City %d,0%d\n", i + 1, i % 1000000,
                    static_cast<int>((static_cast<long long>(i) * 7919) % 1000000), i % 100, i);
      csv << line;
    }
  }
  std::string butil = std::string(VORLENT_BINARY_DIR) + "/vlt-butil";
  std::string make = butil + " create " + s.dir +
                     "/BIG.BTR --record-length 76 --key 10:30:string " + "--key 0:4:integer && " +
                     butil + " load " + s.dir + "/BIG.BTR " + s.dir +
                     "/big.csv --csv --header --field 0:4:integer --field 4:6:string " +
                     "--field 10:30:string --field 40:20:string --field 60:16:string";
  bool made = std::system(make.c_str()) == 0;
  fs::remove(s.dir + "/big.csv");
  if (!made) return false;
  std::ofstream(s.dir + "/VLT.DSC")
      << "\"1\" \"1\"\n\"A million customers\" \"BIG.BTR\" \"76\" \"0\" \"0\" \"1\" \"56\" \"12\" "
         "\"3\"\n"
         "\"Name\" \"11\" \"30\" \"0\"  \"City\" \"41\" \"20\" \"0\"  \"No.\" \"5\" \"6\" \"0\"\n";
  return true;
}

void WriteWorkloads(const Setup& s) {
  std::ofstream plain(s.dir + "/plain.txt");
  std::ofstream colour(s.dir + "/colour.txt");
  char line[128];
  for (int i = 0; i < 400000; ++i) {
    std::snprintf(line, sizeof line, "%07d the quick brown fox jumps over the lazy dog %07d\n", i,
                  i);
    plain << line;
  }
  for (int i = 0; i < 200000; ++i) {
    for (int w = 0; w < 6; ++w)
      colour << "\x1b[38;5;" << (i + w) % 256 << ";48;5;" << (i * 7 + w) % 256 << "mword" << w
             << ' ';
    colour << "\x1b[m\n";
  }
}

// Seconds a run of `command` takes under `under`, start-up (a run of `true`) subtracted.
double RunSeconds(const Setup& s, Under under, const std::string& command, double startup) {
  return std::max(TimeRun(s, under, command, 1) - startup, 1e-6);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The configurations take turns, round after round, and each is compared with the bare run of
// its own round, so that the machine's drift falls on all of them alike.
void Throughput(const Setup& s) {
  constexpr int kRounds = 7;
  std::printf(
      "\nOutput throughput (cat of a file to the terminal, start-up subtracted; medians of "
      "%d rounds taken in turn)\n",
      kRounds);
  std::vector<Under> unders = {Under::kBare, Under::kRelay, Under::kHost};
  if (s.have_tmux) unders.push_back(Under::kTmux);
  std::vector<double> startup;
  for (Under u : unders) startup.push_back(TimeRun(s, u, "true", 3));
  for (const char* file : {"plain.txt", "colour.txt"}) {
    double mb = static_cast<double>(fs::file_size(s.dir + "/" + file)) / 1e6;
    std::string command = std::string("cat ") + s.dir + "/" + file;
    std::vector<std::vector<double>> rates(unders.size()), ratios(unders.size());
    for (int round = 0; round < kRounds; ++round) {
      double bare = 0;
      for (size_t i = 0; i < unders.size(); ++i) {
        double rate = mb / RunSeconds(s, unders[i], command, startup[i]);
        if (i == 0) bare = rate;
        rates[i].push_back(rate);
        ratios[i].push_back(rate / bare);
      }
    }
    for (size_t i = 0; i < unders.size(); ++i) {
      std::printf("  %-11s %-9s %8.1f MB/s   %.2f of bare\n", file, Name(unders[i]),
                  Median(rates[i]), Median(ratios[i]));
    }
  }
}

// The plain relay: the program in `argv` on a pseudo-terminal of its own, its output copied to
// standard output as it comes, and nothing else.
int Relay(char** argv) {
  termios settings{};
  winsize size{};
  bool terminal = ::tcgetattr(STDIN_FILENO, &settings) == 0;
  ::ioctl(STDIN_FILENO, TIOCGWINSZ, &size);
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, terminal ? &settings : nullptr, &size);
  if (pid < 0) return 1;
  if (pid == 0) {
    ::execvp(argv[0], argv);
    ::_exit(127);
  }
  if (terminal) {
    termios raw = settings;
    ::cfmakeraw(&raw);
    ::tcsetattr(STDOUT_FILENO, TCSANOW, &raw);
  }
  // Keys go the other way, for the round trip.
  auto copy = [](int from, int to) {
    char buffer[65536];
    ssize_t n = ::read(from, buffer, sizeof buffer);
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
      if (w <= 0) return false;
      done += w;
    }
    return n > 0;
  };
  bool keys = true;
  for (;;) {
    pollfd fds[2] = {{master, POLLIN, 0}, {keys ? STDIN_FILENO : -1, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) break;
    if (fds[0].revents != 0 && !copy(master, STDOUT_FILENO)) break;
    if (fds[1].revents != 0 && !copy(STDIN_FILENO, master)) keys = false;
  }
  ::waitpid(pid, nullptr, 0);
  if (terminal) ::tcsetattr(STDOUT_FILENO, TCSANOW, &settings);
  return 0;
}

void RoundTrip(const Setup& s) {
  std::printf("\nKeystroke round trip (a key to the terminal's echo of it, back to back)\n");
  double bare = 0;
  for (Under u : {Under::kBare, Under::kRelay, Under::kHost, Under::kTmux}) {
    if (u == Under::kTmux && !s.have_tmux) continue;
    std::vector<std::string> env;
    PtyHarness h;
    if (!h.Start(Command(s, u, "stty -icanon; cat >/dev/null", &env), env)) continue;
    h.WaitQuiet(400);
    const int kKeys = 2000;
    auto start = Clock::now();
    int done = 0;
    for (; done < kKeys; ++done) {
      h.Mark();
      h.Send("x");
      if (!h.WaitFor("x", 2)) break;
    }
    double us = Seconds(Clock::now() - start) / std::max(done, 1) * 1e6;
    if (u == Under::kBare) bare = us;
    std::printf("  %-9s %8.1f us   +%.1f us over bare\n", Name(u), us, us - bare);
  }
}

// The browser's bottom bar: the window stands.
constexpr char kBar[] = "View   Search   Paste   Unload   About   Help   Exit";
constexpr char kHotKey[] = "\x1bR";
constexpr char kEsc[] = "\x1b";
// The program under the pop-up (this benchmark run as `--underneath`) prints this text where the
// window covers it, so that it is drawn again when the window closes; and it prints it again in
// the same place for every key it gets, which shows that the host passes keys through again
// (keys typed while the window closes reach the program only once the screen is back).
constexpr char kUnderneath[] = "under-the-pop-up";
constexpr char kUnderneathLine[] = "\r        under-the-pop-up";

int Underneath() {
  termios settings{};
  if (::tcgetattr(STDIN_FILENO, &settings) == 0) {
    termios raw = settings;
    ::cfmakeraw(&raw);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  std::string text = std::string(12, '\n') + kUnderneathLine;
  char key[64];
  do {
    if (::write(STDOUT_FILENO, text.data(), text.size()) < 0) return 1;
    text = kUnderneathLine;
  } while (::read(STDIN_FILENO, key, sizeof key) > 0);
  return 0;
}

// Names of the million-record file in key order (see MakeMillionRecordView): the first, the
// last, and the first at or after the search text.
constexpr char kFirstName[] = "Name 0000000";
constexpr char kLastName[] = "Name 0999999";
constexpr char kSearchText[] = "Name 05";
constexpr char kFoundName[] = "Name 0500000";

// vorlent on a pseudo-terminal of 80 by 25, with the screen a terminal would show.
struct HostTerminal {
  PtyHarness pty;
  ScreenModel screen{25, 80};
  HostTerminal() {
    pty.Observe([this](const char* bytes, size_t n) { screen.Feed(bytes, n); });
  }
};

// Sends `keys` and reads until the screen shows `text`: the seconds that took, or -1 after
// `patience` seconds. The moment the keys went is put in `*sent`.
double KeysUntil(HostTerminal& t, const std::string& keys, const std::string& text,
                 double patience = 5, Clock::time_point* sent = nullptr) {
  t.pty.Mark();
  auto start = Clock::now();
  if (sent != nullptr) *sent = start;
  t.pty.Send(keys);
  if (!t.pty.WaitUntil([&] { return t.screen.Shows(text); }, patience)) return -1;
  return Seconds(Clock::now() - start);
}

// Sends a key that changes the screen and reads its answer: the bytes it took, 0 when none came.
size_t KeyBytes(HostTerminal& t, const std::string& key) {
  t.pty.Mark();
  t.pty.Send(key);
  t.pty.WaitQuiet(80);
  return t.pty.received();
}

// Closes the browser (the About window above it first, if `about`) and waits until the host
// passes keys through again; false if the program's screen did not come back.
bool CloseBrowser(HostTerminal& t, bool about = false) {
  if (about) KeyBytes(t, kEsc);
  if (KeysUntil(t, kEsc, kUnderneath, 2) < 0) return false;
  t.pty.Mark();
  t.pty.Send(".");
  if (!t.pty.WaitFor(kUnderneath, 2)) return false;
  // The host pops up over a program that wrote in the last 10 ms only at its next pause: the
  // answer just written must not add that wait to the next pop-up's figures.
  t.pty.WaitQuiet(11);
  return true;
}

// vorlent over the program that marks the screen under the pop-up, ready for the hot key.
bool StartHost(const Setup& s, HostTerminal& t) {
  std::vector<std::string> env;
  if (!t.pty.Start(Command(s, Under::kHost, s.self + " --underneath", &env), env)) return false;
  if (!t.pty.WaitUntil([&] { return t.screen.Shows(kUnderneath); }, 10)) return false;
  t.pty.WaitQuiet(200);
  return true;
}

void PrintPrivate(const char* when, long kib, long before_kib) {
  // Within a MiB of the figure before the first pop-up: the file's records and indexes are not
  // the process's own memory, and pop-ups allocate nothing that stays.
  long growth = kib - before_kib;
  bool met = kib >= 0 && before_kib >= 0 && std::labs(growth) <= 1024;
  std::printf("    %-42s %8.2f MiB  %+8.2f MiB  (goal: within 1 MiB of before: %s)\n", when,
              kib / 1024.0, growth / 1024.0, met ? "met" : "NOT met");
}

void HostPopUps(const Setup& s, int popups) {
  std::printf("\nThe pop-up (a file of a million records, %d pop-ups)\n", popups);
  HostTerminal t;
  PtyHarness& h = t.pty;
  if (!StartHost(s, t)) {
    std::printf("  vorlent did not start\n");
    return;
  }
  long before = h.ResidentKib();
  long before_private = h.PrivateKib();

  // The first pop-up builds the file's index and shows the About window over the browser.
  double built = KeysUntil(t, kHotKey, kFirstName, 300);
  if (built < 0) {
    std::printf("  the first pop-up did not show the file's first record\n");
    return;
  }
  KeysUntil(t, "", "About Vorlent");
  h.WaitQuiet(100);
  bool browsed = CloseBrowser(t, true);

  // Browsing: a line, a page, the last page, a search; the bytes of two screen updates.
  size_t down = 0, page = 0;
  browsed = browsed && KeysUntil(t, kHotKey, kBar) >= 0;
  if (browsed) {
    h.WaitQuiet(60);
    KeyBytes(t, "\x1b[F");  // End: highlight on the bottom line
    down = KeyBytes(t, "\x1b[B");
    page = KeyBytes(t, "\x1b[6~");
    browsed = down > 0 && page > 0 && KeysUntil(t, "\x1b[1;5F", kLastName) >= 0 &&
              KeysUntil(t, "S", "Search string") >= 0 &&
              KeysUntil(t, std::string(kSearchText) + "\r", kFoundName) >= 0;
    h.WaitQuiet(60);
    browsed = CloseBrowser(t) && browsed;
  }
  h.WaitQuiet(200);
  long browsed_private = h.PrivateKib();

  // Pop-ups as fast as the host takes them: the hot key, a Down as soon as the window stands,
  // Esc as soon as that is answered, the next hot key as soon as keys pass through again.
  std::vector<double> first, bar;
  int missed = 0;
  double cpu_before = h.CpuSeconds();
  auto loop_start = Clock::now();
  for (int i = 0; i < popups; ++i) {
    Clock::time_point sent;
    double shown = KeysUntil(t, kHotKey, kBar, 5, &sent);
    if (shown >= 0) {
      first.push_back(Seconds(h.first_byte_after_mark() - sent));
      bar.push_back(shown);
      h.Mark();
      h.Send("\x1b[B");
      h.WaitForOutput(1);
    }
    if (shown < 0 || !CloseBrowser(t)) {
      ++missed;
      h.Send(kEsc);
      h.WaitQuiet(300);
    }
  }
  double loop_seconds = Seconds(Clock::now() - loop_start);
  double cpu = h.CpuSeconds() - cpu_before;
  h.WaitQuiet(200);
  long after = h.ResidentKib();
  long after_private = h.PrivateKib();

  // Another terminal's vorlent, started afterwards: the index comes from the cache file.
  HostTerminal second;
  bool second_started = StartHost(s, second);
  long second_before = second.pty.PrivateKib();
  double cached = second_started ? KeysUntil(second, kHotKey, kFirstName, 60) : -1;
  long second_after = -1;
  if (cached >= 0) {
    KeysUntil(second, "", "About Vorlent");
    second.pty.WaitQuiet(100);
    if (CloseBrowser(second, true)) second_after = second.pty.PrivateKib();
  }

  std::printf("  hot key to the first screen of the file:\n");
  std::printf("    first pop-up, building the index:                        %8.1f ms\n",
              built * 1e3);
  if (cached >= 0) {
    std::printf("    first pop-up of a second vorlent (index cached on disk): %8.1f ms\n",
                cached * 1e3);
  } else {
    std::printf("    first pop-up of a second vorlent: did not show the file's first record\n");
  }
  std::sort(first.begin(), first.end());
  std::sort(bar.begin(), bar.end());
  if (!first.empty()) {
    std::printf("    a later pop-up, the file open (median):                  %8.1f ms\n",
                bar[bar.size() / 2] * 1e3);
    std::printf("    (each includes the pauses of the window's explosion)\n");
    std::printf("  hot key to the first frame: median %.2f ms, best %.2f ms\n",
                first[first.size() / 2] * 1e3, first.front() * 1e3);
    // The pauses of the exploding windows are sleeps: processor time is the work alone.
    double per = cpu / static_cast<double>(first.size()) * 1e3;
    std::printf(
        "  processor time of one whole activation (open, draw, Down, Esc, restore; pauses "
        "excluded): %.2f ms (goal under 5: %s)\n",
        per, per < 5 ? "met" : "NOT met");
  }
  std::printf("  %d pop-ups in %.1f s, %d of them not shown or not closed\n", popups, loop_seconds,
              missed);
  std::printf("  bytes for one Down on the bottom line: %zu (goal under 1024: %s)\n", down,
              down > 0 && down < 1024 ? "met" : "NOT met");
  std::printf("  bytes for one PgDn (a full page):      %zu\n", page);
  std::printf("  private memory of vorlent (anonymous or privately written pages):\n");
  std::printf("    %-42s %8.2f MiB\n", "before the first pop-up", before_private / 1024.0);
  if (browsed) {
    PrintPrivate("after browsing the million records", browsed_private, before_private);
  } else {
    std::printf(
        "    after browsing: the browser did not answer as expected, not measured (goal "
        "within 1 MiB: NOT met)\n");
  }
  char label[64];
  std::snprintf(label, sizeof label, "after %d more pop-ups over them", popups);
  if (missed == 0) {
    PrintPrivate(label, after_private, before_private);
  } else {
    std::printf("    %s: %.2f MiB, but not every pop-up was shown (goal within 1 MiB: NOT met)\n",
                label, after_private / 1024.0);
  }
  if (second_after >= 0) {
    std::printf(
        "    the second vorlent, before and after its first pop-up (no goal): %.2f MiB, %.2f MiB\n",
        second_before / 1024.0, second_after / 1024.0);
  }
  std::printf(
      "  resident memory (the file's pages it maps and shared libraries too): %.2f MiB before, "
      "%.2f MiB after\n",
      before / 1024.0, after / 1024.0);
}

void TmuxPopup(const Setup& s) {
  if (!s.have_tmux) return;
  std::vector<std::string> env;
  PtyHarness h;
  if (!h.Start(Command(s, Under::kTmux, "sleep 100000", &env), env)) return;
  h.WaitQuiet(400);
  std::vector<double> first;
  for (int i = 0; i < 50; ++i) {
    h.Mark();
    auto start = Clock::now();
    h.Send("\x1bR");
    if (!h.WaitFor("\x1b", 5)) break;
    first.push_back(Seconds(h.first_byte_after_mark() - start));
    h.WaitQuiet(60);
    h.Send("\r");
    h.WaitQuiet(60);
  }
  std::sort(first.begin(), first.end());
  if (!first.empty()) {
    std::printf("  tmux display-popup from a key binding: median %.2f ms to its first frame\n",
                first[first.size() / 2] * 1e3);
  }
  std::string pid_text;
  if (FILE* p =
          ::popen(("tmux -S " + s.tmux_socket + " display -p '#{pid}' 2>/dev/null").c_str(), "r")) {
    char buffer[64] = {};
    if (std::fgets(buffer, sizeof buffer, p) != nullptr) pid_text = buffer;
    ::pclose(p);
  }
  long server_kib = 0;
  std::ifstream status("/proc/" + std::to_string(std::atol(pid_text.c_str())) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) server_kib = std::atol(line.c_str() + 6);
  }
  std::printf("  tmux resident memory: client %.2f MiB + server %.2f MiB\n",
              h.ResidentKib() / 1024.0, server_kib / 1024.0);
}

// The tmux server the benchmark started has its socket in the run's folder and goes with it.
void StopTmux(const std::string& dir) {
  std::system(("tmux -S " + dir + "/tmux.sock kill-server 2>/dev/null").c_str());
}

}  // namespace
}  // namespace vorlent::bench

int main(int argc, char** argv) {
  using namespace vorlent::bench;
  if (argc > 2 && std::string(argv[1]) == "--relay") return Relay(argv + 2);
  if (argc == 2 && std::string(argv[1]) == "--underneath") return Underneath();
  int popups = 1000;
  bool throughput = false, keys = false, popup = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "throughput") {
      throughput = true;
    } else if (a == "keys") {
      keys = true;
    } else if (a == "popup") {
      popup = true;
    } else if (std::atoi(a.c_str()) > 0) {
      popups = std::atoi(a.c_str());
    } else {
      std::fprintf(stderr, "usage: %s [pop-ups] [throughput] [keys] [popup]\n", argv[0]);
      return 2;
    }
  }
  if (!throughput && !keys && !popup) throughput = keys = popup = true;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Setup s;
  s.dir = MakeRunFolder("vorlent-bench", StopTmux);
  if (s.dir.empty()) return 1;
  // The vorlent copies measured keep their index cache files in the run's folder, which goes
  // with it, never in the user's cache.
  ::setenv("XDG_CACHE_HOME", (s.dir + "/cache").c_str(), 1);
  s.self = fs::canonical("/proc/self/exe").string();
  s.vorlent = std::string(VORLENT_BINARY_DIR) + "/vorlent";
  s.have_tmux = std::system("tmux -V >/dev/null 2>&1") == 0;
  std::string make = std::string(VORLENT_SOURCE_DIR) + "/scripts/demo-data.sh " +
                     VORLENT_BINARY_DIR + " " + s.dir + " >/dev/null";
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "could not make the demo data\n");
    return 1;
  }
  std::ofstream(s.dir + "/bench-shell")
      << "#!/bin/sh\nexec /bin/sh -c \"$VORLENT_BENCH_COMMAND\"\n";
  ::chmod((s.dir + "/bench-shell").c_str(), 0755);
  s.tmux_conf = s.dir + "/tmux.conf";
  s.tmux_socket = s.dir + "/tmux.sock";
  std::ofstream(s.tmux_conf) << "set -g status off\nset -g escape-time 0\n"
                                "bind -n M-R display-popup -E 'read x'\n";
  if (throughput) WriteWorkloads(s);
  if (popup && !MakeMillionRecordView(s)) {
    std::fprintf(stderr, "could not make the million-record file\n");
    return 1;
  }
  std::printf("vorlent: %s%s\n", s.vorlent.c_str(),
              s.have_tmux ? "" : " (tmux not installed: no comparison)");
  if (throughput) Throughput(s);
  if (keys) RoundTrip(s);
  if (popup) {
    HostPopUps(s, popups);
    TmuxPopup(s);
  }
  RemoveRunFolder();
  return 0;
}
