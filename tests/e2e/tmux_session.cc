// Driving tmux from the tests through its command line.
#include "tests/e2e/tmux_session.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace vorlent::testing {
namespace {

// Puts `s` in single quotes so the shell takes it as one literal word. A quote inside closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// The exit status is dropped, and a failed popen gives the same empty string as a command that
// prints nothing. Callers therefore judge success by the text or by what the screen shows later.
std::string Run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  ::pclose(p);
  return out;
}

// A test process that was killed (a time-out, a crash) leaves its session's directory with the
// tmux server's socket in it, and the server running until its shell's sleep ends. The next
// run removes both for every test process that is gone, and the sockets older runs left in
// tmux's own directory.
void RemoveWhatDeadRunsLeft() {
  // atol stops at the dash after the number, so "vorlent-e2e-4321-Ab12Cd" gives 4321. A name with
  // no number gives 0, which must not reach kill, where 0 means our own process group. Signal 0
  // just probes; ESRCH means no such process, while EPERM means one exists under another user, so
  // its directory stays.
  auto dead = [](const std::string& name, const std::string& prefix) {
    if (name.rfind(prefix, 0) != 0) return false;
    long pid = std::atol(name.c_str() + prefix.size());
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
  };
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator("/tmp", error)) {
    std::string name = e.path().filename().string();
    if (!dead(name, "vorlent-e2e-")) continue;
    // The server is reached through the socket in this directory, so it has to be stopped before
    // the directory goes.
    Run(TmuxSession::TmuxPath() + " -S " + Quote(e.path().string() + "/tmux.sock") +
        " kill-server 2>/dev/null");
    std::filesystem::remove_all(e.path(), error);
  }
  std::string own = "/tmp/tmux-" + std::to_string(::getuid());
  for (const auto& e : std::filesystem::directory_iterator(own, error)) {
    if (dead(e.path().filename().string(), "vorlent-e2e-"))
      std::filesystem::remove(e.path(), error);
  }
}

}  // namespace

std::string TmuxSession::TmuxPath() {
  for (const char* p : {"/usr/bin/tmux", "/usr/local/bin/tmux", "/bin/tmux"}) {
    if (::access(p, X_OK) == 0) return p;
  }
  return "";
}

TmuxSession::TmuxSession() {
  static bool swept = false;
  if (!swept) RemoveWhatDeadRunsLeft();
  swept = true;
  // The directory's name carries our pid, for the clean-up above; the server's socket lies in
  // it, so that removing the directory leaves nothing behind.
  std::string pattern = "/tmp/vorlent-e2e-" + std::to_string(::getpid()) + "-XXXXXX";
  // mkdtemp writes the real name over the X's in `pattern` itself.
  if (::mkdtemp(pattern.data()) != nullptr) directory_ = pattern;
  socket_ = directory_ + "/tmux.sock";
  config_ = directory_ + "/tmux.conf";
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // tmux server reads it.
  std::ofstream(config_) << "set -g default-terminal tmux-256color\n"
                            "set -g status off\n"
                            "set -g escape-time 10\n"
                            "set -g history-limit 100000\n";
  std::string make = std::string(VORLENT_SOURCE_DIR) + "/scripts/demo-data.sh " +
                     Quote(VORLENT_BINARY_DIR) + " " + Quote(directory_) + " >/dev/null 2>&1";
  // An empty directory_ marks a failed set-up; Start then returns false at once.
  if (std::system(make.c_str()) != 0) directory_.clear();
}

TmuxSession::~TmuxSession() {
  Tmux("kill-server");
  if (!directory_.empty()) std::filesystem::remove_all(directory_);
}

std::string TmuxSession::Tmux(const std::string& arguments) const {
  // `arguments` is pasted into a shell line as it stands, so callers quote whatever needs it. tmux
  // reads the -f file when the server starts, which is why it matters to Start's new-session.
  return Run(TmuxPath() + " -S " + Quote(socket_) + " -f " + Quote(config_) + " " + arguments +
             " 2>/dev/null");
}

// `environment` and `program` go in unquoted, so a test may pass several assignments or a
// redirection such as "./vorlent 2>file". The commands after the program print its exit status and
// the terminal mode for tests to find, and the sleep keeps the pane alive long enough to read
// them.
bool TmuxSession::Start(int columns, int rows, const std::string& environment,
                        const std::string& program) {
  if (directory_.empty()) return false;
  // The user's own vorlent.conf is never read: the settings are the session's (none, unless a
  // test puts a file there or names another place in `environment`).
  std::string command = "cd " + Quote(directory_) +
                        " && env -u VORLENT_HOST_SOCKET -u ENV SHELL=/bin/sh PS1='vsh$ ' " +
                        "XDG_CONFIG_HOME=" + Quote(directory_ + "/config") + " " + environment +
                        " " + program +
                        "; echo vorlent ended $?; "
                        "stty | grep -q -e -icanon && echo terminal raw || echo terminal cooked; "
                        "sleep 60";
  Tmux("new-session -d -s t -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
       Quote(command));
  // The banner's hint names the hot key, the described one or the one chosen.
  return WaitForText(" to PopUp.") && WaitForText("vsh$");
}

// One send-keys call carries the whole list, so keys such as M-R and C-c arrive together as a
// burst; a call for each would leave gaps between them.
void TmuxSession::Keys(const std::vector<std::string>& keys) {
  std::string args;
  for (const std::string& k : keys) args += " " + Quote(k);
  Tmux("send-keys -t t" + args);
}

void TmuxSession::Bytes(const std::string& bytes) {
  std::string args;
  char hex[4];
  // Unsigned matters here: a signed BDh would print as ffffffbd. Each byte takes a space, two
  // digits and the terminating null, which just fills `hex`.
  for (unsigned char b : bytes) {
    std::snprintf(hex, sizeof hex, " %02x", b);
    args += hex;
  }
  Tmux("send-keys -t t -H" + args);
}

void TmuxSession::Type(const std::string& text) {
  // -l stops tmux from reading the text as key names and covers the whole call, so Enter needs a
  // call of its own.
  Tmux("send-keys -t t -l " + Quote(text));
  Tmux("send-keys -t t Enter");
}

void TmuxSession::Resize(int columns, int rows) {
  Tmux("resize-window -t t -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

void TmuxSession::CaptureOutput(const std::string& path) {
  // Quoted twice because two shells read it: the inner quotes are for the one tmux runs cat in,
  // the outer for the one popen starts.
  Tmux("pipe-pane -O -t t " + Quote("cat >> " + Quote(path)));
}

std::string TmuxSession::Display(const std::string& format) const {
  std::string out = Tmux("display-message -p -t t " + Quote(format));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string TmuxSession::ScreenText(bool escapes) const {
  return Tmux(std::string("capture-pane -p -t t") + (escapes ? " -e" : ""));
}

std::string TmuxSession::Row(int row) const {
  std::string n = std::to_string(row);
  // Row 0 is the top of the visible screen; negative numbers reach into the scroll-back.
  std::string out = Tmux("capture-pane -p -e -t t -S " + n + " -E " + n);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::vector<std::string> TmuxSession::History() const {
  std::vector<std::string> rows;
  std::istringstream in(Tmux("capture-pane -p -J -S - -t t"));
  std::string line;
  while (std::getline(in, line)) rows.push_back(line);
  return rows;
}

std::vector<std::string> TmuxSession::Screen(bool escapes) const {
  std::vector<std::string> rows;
  std::istringstream in(ScreenText(escapes));
  std::string line;
  while (std::getline(in, line)) rows.push_back(line);
  return rows;
}

// Checks before it sleeps, so a screen that is ready returns at once. With `seconds` at 0 `ready`
// is not called and the answer is false.
bool TmuxSession::WaitFor(const std::function<bool(const std::string&)>& ready,
                          double seconds) const {
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready(ScreenText())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A leading "\n" in `text` ties the match to the start of a row, which tells a command's output
// from the same words echoed on the prompt line.
bool TmuxSession::WaitForText(const std::string& text, double seconds) const {
  return WaitFor([&](const std::string& s) { return s.find(text) != std::string::npos; }, seconds);
}

// Compares with escapes, so a change of colour alone restarts the quiet period: with 300 ms and a
// change seen at 100 ms, it returns no sooner than 400 ms. After ten seconds it gives back the
// latest picture even if the screen is still changing. The result contains the escapes too, which
// can split words a caller searches for.
std::string TmuxSession::WaitForQuiet(int quiet_ms) const {
  std::string last = ScreenText(true);
  auto stable_since = std::chrono::steady_clock::now();
  auto deadline = stable_since + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string now = ScreenText(true);
    if (now != last) {
      last = now;
      stable_since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - stable_since >=
               std::chrono::milliseconds(quiet_ms)) {
      break;
    }
  }
  return last;
}

}  // namespace vorlent::testing
