// Two resident vorlent copies in two tmux sessions sharing one vlt-recmgr: both browse the
// same file through the server, which indexes it once. When the server goes away (stopped,
// killed, or killed and started again), even under an open browser, every line stays right and
// Esc closes the browser at once: the copies read the files in their own process until a
// server answers again at a later pop-up.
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

#include "tests/e2e/recmgr_process.h"
#include "tests/e2e/tmux_session.h"
#include "tests/e2e/vorlent_fixture.h"

namespace vorlent {
namespace {

using testing::Recmgr;
using testing::TmuxSession;

constexpr char kNotLoaded[] = "Btrieve is not loaded.";
constexpr char kBtrieveError[] = "Btrieve error";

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

  // With the server gone, the next pop-up reads the file in the copy's own process.
  std::string gone = PopUp(a_);
  EXPECT_TRUE(Has(gone, "Albers, Clara")) << gone;
  EXPECT_FALSE(Has(gone, kNotLoaded)) << gone;
  Close(a_);

  // A server back at the same place serves both copies again.
  ASSERT_TRUE(server_->Start());
  std::string back = PopUp(a_);
  EXPECT_TRUE(Has(back, kBrowserBar)) << back;
  Close(a_);
  back = PopUp(b_);
  EXPECT_TRUE(Has(back, kBrowserBar)) << back;
  Close(b_);
  // Both pop-ups went to it.
  log = server_->Stop();
  EXPECT_TRUE(Has(log, "clients: ")) << log;
  EXPECT_FALSE(Has(log, "requests: 0,")) << log;
}

// A server that is stopped (SIGSTOP) holds nobody up: the pop-up browses after about a second
// and closes at once; once the server goes on, the next pop-up browses through it again.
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
  // The first request gives up on the server after about a second (room for a slow machine;
  // the answer time-out of a live server is 30 s), and the file is read here.
  EXPECT_TRUE(a_.WaitFor([](const std::string& s) { return Has(s, "Albers, Clara"); }, 8))
      << a_.ScreenText();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_FALSE(Has(a_.WaitForQuiet(200), kNotLoaded)) << a_.ScreenText();
  Close(a_);

  ASSERT_EQ(::kill(server_->pid(), SIGCONT), 0);
  std::string back = PopUp(a_);
  EXPECT_TRUE(Has(back, kBrowserBar)) << back;
  Close(a_);
}

enum class Fault { kKilled, kStopped, kRestarted };

// Under an open browser the server is killed, stopped, or killed and started again; then PgDn:
// the second page is the file's, line for line, with no error; one Esc closes the browser; the
// next pop-up shows the first page again.
void BrowseThrough(Fault fault, Recmgr& server, TmuxSession& t, const std::string& runtime) {
  ASSERT_TRUE(server.Start());
  ASSERT_TRUE(t.Start(100, 30, "VORLENT_RECMGR_SOCKET= XDG_RUNTIME_DIR=" + runtime))
      << t.ScreenText();
  const std::vector<std::string> sorted = SortedNames();
  ASSERT_GE(sorted.size(), 24u);
  const std::vector<std::string> first_page(sorted.begin(), sorted.begin() + 12);
  const std::vector<std::string> second_page(sorted.begin() + 12, sorted.begin() + 24);
  t.Keys({"M-R"});
  ASSERT_TRUE(t.WaitFor([&](const std::string&) { return PageNamesOf(t) == first_page; }))
      << t.ScreenText();
  if (Has(t.WaitForQuiet(200), "About Vorlent")) {
    t.Keys({"Escape"});
    ASSERT_TRUE(t.WaitFor([](const std::string& s) { return !Has(s, "About Vorlent"); }));
  }

  switch (fault) {
    case Fault::kKilled:
      ASSERT_EQ(::kill(server.pid(), SIGKILL), 0);
      break;
    case Fault::kStopped:
      ASSERT_EQ(::kill(server.pid(), SIGSTOP), 0);
      break;
    case Fault::kRestarted:
      ASSERT_EQ(::kill(server.pid(), SIGKILL), 0);
      server.Stop();  // reaps it
      ASSERT_TRUE(server.Start());
      break;
  }
  t.Keys({"PgDn"});
  EXPECT_TRUE(t.WaitFor([&](const std::string&) { return PageNamesOf(t) == second_page; }))
      << t.ScreenText();
  std::string screen = t.WaitForQuiet(300);
  EXPECT_FALSE(Has(screen, kNotLoaded) || Has(screen, kBtrieveError)) << screen;
  EXPECT_EQ(PageNamesOf(t), second_page) << screen;

  t.Keys({"Escape"});
  EXPECT_TRUE(t.WaitFor([](const std::string& s) { return !Has(s, kBrowserBar); }, 5))
      << t.ScreenText();
  screen = t.WaitForQuiet(300);
  EXPECT_FALSE(Has(screen, kBrowserBar) || Has(screen, kNotLoaded) || Has(screen, kBtrieveError))
      << screen;

  t.Keys({"M-R"});
  EXPECT_TRUE(t.WaitFor([&](const std::string&) { return PageNamesOf(t) == first_page; }))
      << t.ScreenText();
  screen = t.WaitForQuiet(300);
  EXPECT_FALSE(Has(screen, kNotLoaded) || Has(screen, kBtrieveError)) << screen;
  t.Keys({"Escape"});
  EXPECT_TRUE(t.WaitFor([](const std::string& s) { return !Has(s, kBrowserBar); }, 5));
}

TEST_F(MultiUserE2e, AServerKilledUnderAnOpenBrowserLeavesEveryLineRight) {
  BrowseThrough(Fault::kKilled, *server_, a_, runtime_);
  // Once a server answers again, the next pop-up reads through it.
  server_->Stop();
  ASSERT_TRUE(server_->Start());
  std::string back = PopUp(a_);
  EXPECT_TRUE(Has(back, "Albers, Clara")) << back;
  Close(a_);
  std::string log = server_->Stop();
  EXPECT_FALSE(Has(log, "requests: 0,")) << log;
}

TEST_F(MultiUserE2e, AServerStoppedUnderAnOpenBrowserLeavesEveryLineRight) {
  BrowseThrough(Fault::kStopped, *server_, a_, runtime_);
}

TEST_F(MultiUserE2e, AServerRestartedUnderAnOpenBrowserLeavesEveryLineRight) {
  BrowseThrough(Fault::kRestarted, *server_, a_, runtime_);
  // The restarted server served the open file and the next pop-up.
  std::string log = server_->Stop();
  EXPECT_FALSE(Has(log, "requests: 0,")) << log;
}

}  // namespace
}  // namespace vorlent
