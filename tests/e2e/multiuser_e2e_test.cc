// Two resident vorlent copies in two tmux sessions sharing one vlt-recmgr: both browse the
// same file through the server, which indexes it once; when the server stops, their next
// pop-up says "Btrieve is not loaded." at once (within about a second when it is stopped and
// answers nothing), and once it is back they browse again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/tmux_session.h"

namespace vorlent {
namespace {

using testing::TmuxSession;

constexpr char kBrowserBar[] = "View   Search   Paste   Unload   About   Help   Exit";
constexpr char kNotLoaded[] = "Btrieve is not loaded.";

bool Has(const std::string& screen, const std::string& text) {
  return screen.find(text) != std::string::npos;
}

// vlt-recmgr in the foreground on the default socket of `runtime_dir`, its standard error kept
// in a file there.
class Recmgr {
 public:
  explicit Recmgr(std::string runtime_dir) : dir_(std::move(runtime_dir)) {}
  ~Recmgr() { Stop(); }

  bool Start() {
    log_ = dir_ + "/recmgr-" + std::to_string(++starts_) + ".log";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
      ::unsetenv("VORLENT_RECMGR_SOCKET");
      FILE* f = std::freopen(log_.c_str(), "w", stderr);
      if (f == nullptr) _exit(126);
      std::string program = std::string(VORLENT_BINARY_DIR) + "/vlt-recmgr";
      ::execl(program.c_str(), program.c_str(), "--foreground", nullptr);
      _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Has(Log(), "serving")) return true;
      std::this_thread::yield();
    }
    return false;
  }
  // Stops it; what it logged.
  std::string Stop() {
    if (pid_ <= 0) return "";
    ::kill(pid_, SIGCONT);  // a server left stopped takes it too (first: see ServerProcess)
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return Log();
  }
  pid_t pid() const { return pid_; }

 private:
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir_;
  std::string log_;
  int starts_ = 0;
  pid_t pid_ = -1;
};

class MultiUserE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TmuxSession::TmuxPath().empty()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_FALSE(a_.directory().empty() || b_.directory().empty());
    char pattern[] = "/tmp/vorlent-run-XXXXXX";  // mode 0700, as a runtime directory is
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    runtime_ = pattern;
    // The second copy browses the very files of the first.
    for (const char* file : {"CUSTOMER.BTR", "PARTS.BTR"}) {
      std::filesystem::remove(b_.directory() + "/" + file);
      std::filesystem::create_symlink(a_.directory() + "/" + file, b_.directory() + "/" + file);
    }
    server_ = std::make_unique<Recmgr>(runtime_);
  }
  void TearDown() override {
    server_.reset();
    if (!runtime_.empty()) std::filesystem::remove_all(runtime_);
  }

  // Pops `t` up and waits for the browser (the About window of a first pop-up closed) or for
  // the error window; the screen then.
  static std::string PopUp(TmuxSession& t) {
    t.Keys({"M-R"});
    t.WaitFor([](const std::string& s) { return Has(s, kBrowserBar) || Has(s, kNotLoaded); });
    t.WaitForQuiet(200);
    if (Has(t.ScreenText(), "About Vorlent")) {
      t.Keys({"Escape"});
      t.WaitFor([](const std::string& s) { return !Has(s, "About Vorlent"); });
      t.WaitForQuiet(200);
    }
    return t.ScreenText();
  }
  static void Close(TmuxSession& t) {
    t.Keys({"Escape"});
    EXPECT_TRUE(t.WaitFor([](const std::string& s) { return !Has(s, kBrowserBar); }));
  }

  TmuxSession a_, b_;
  std::string runtime_;
  std::unique_ptr<Recmgr> server_;
};

TEST_F(MultiUserE2e, TwoCopiesShareOneServerAndOneIndexBuild) {
  ASSERT_TRUE(server_->Start());
  const std::string environment = "VORLENT_RECMGR_SOCKET= XDG_RUNTIME_DIR=" + runtime_;
  ASSERT_TRUE(a_.Start(100, 30, environment)) << a_.ScreenText();
  ASSERT_TRUE(b_.Start(100, 30, environment)) << b_.ScreenText();

  std::string first = PopUp(a_);
  ASSERT_TRUE(Has(first, kBrowserBar)) << first;
  std::string second = PopUp(b_);
  ASSERT_TRUE(Has(second, kBrowserBar)) << second;
  // The same records on both screens.
  EXPECT_TRUE(Has(second, "Albers, Clara")) << second;
  EXPECT_TRUE(Has(first, "Albers, Clara")) << first;
  Close(a_);
  Close(b_);

  // Both came to the server; between them the file was indexed once.
  std::string log = server_->Stop();
  EXPECT_TRUE(Has(log, "clients: 2, index builds: 1")) << log;

  // With the server gone, the next pop-up says so at once, and the copy stays usable.
  std::string gone = PopUp(a_);
  EXPECT_TRUE(Has(gone, kNotLoaded)) << gone;
  a_.Keys({"Escape"});
  ASSERT_TRUE(a_.WaitFor([](const std::string& s) { return !Has(s, kNotLoaded); }));
  a_.WaitForQuiet(200);
  if (Has(a_.ScreenText(), kBrowserBar)) Close(a_);

  // A server back at the same place serves both copies again.
  ASSERT_TRUE(server_->Start());
  std::string back = PopUp(a_);
  EXPECT_TRUE(Has(back, kBrowserBar)) << back;
  Close(a_);
  back = PopUp(b_);
  EXPECT_TRUE(Has(back, kBrowserBar)) << back;
  Close(b_);
}

// A server that is stopped (SIGSTOP) holds nobody up: the pop-up says "Btrieve is not loaded."
// within about a second and closes at once; once the server goes on, the next pop-up browses.
TEST_F(MultiUserE2e, AStoppedServerDoesNotHoldThePopUp) {
  ASSERT_TRUE(server_->Start());
  const std::string environment = "VORLENT_RECMGR_SOCKET= XDG_RUNTIME_DIR=" + runtime_;
  ASSERT_TRUE(a_.Start(100, 30, environment)) << a_.ScreenText();
  std::string first = PopUp(a_);
  ASSERT_TRUE(Has(first, kBrowserBar)) << first;
  Close(a_);

  ASSERT_EQ(::kill(server_->pid(), SIGSTOP), 0);
  const auto start = std::chrono::steady_clock::now();
  a_.Keys({"M-R"});
  // The first request gives up after about a second, and the pop-up says so (room for a slow
  // machine; the answer time-out of a live server is 30 s).
  EXPECT_TRUE(a_.WaitFor([](const std::string& s) { return Has(s, kNotLoaded); }, 8))
      << a_.ScreenText();
  const auto shown = std::chrono::steady_clock::now() - start;
  EXPECT_LT(shown, std::chrono::seconds(4));
  a_.Keys({"Escape"});
  EXPECT_TRUE(a_.WaitFor([](const std::string& s) { return !Has(s, kNotLoaded); }, 5));
  a_.WaitForQuiet(200);
  if (Has(a_.ScreenText(), kBrowserBar)) Close(a_);

  ASSERT_EQ(::kill(server_->pid(), SIGCONT), 0);
  std::string back = PopUp(a_);
  EXPECT_TRUE(Has(back, kBrowserBar)) << back;
  Close(a_);
}

}  // namespace
}  // namespace vorlent
