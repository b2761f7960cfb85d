// No heap allocation between the hot key and the restored screen, counted in the real program:
// vorlent runs in tmux with an allocation counter preloaded, and over 100 pop-ups that move
// down, page down, search by key and switch views, the count taken before each hot key and
// after each restored screen must not move.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/recmgr_process.h"
#include "tests/e2e/vorlent_fixture.h"

namespace vorlent {
namespace {

class AllocationE2e : public VorlentE2e {
 protected:
  void SetUp() override {
    VorlentE2e::SetUp();
    if (IsSkipped()) return;
    library_ = std::string(VORLENT_BINARY_DIR) + "/vlt_alloc_counter.so";
    if (::access(library_.c_str(), R_OK) != 0)
      GTEST_SKIP() << "no allocation counter in this build (the sanitizers bring their own)";
    count_file_ = tmux_.directory() + "/allocations";
  }
  // The program's allocations so far: it is asked with SIGUSR1 and answers in the file.
  uint64_t Allocations() {
    ++asked_;
    if (::kill(pid_, SIGUSR1) != 0) return 0;
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(count_file_);
      uint64_t seen = 0, count = 0;
      if (in >> seen >> count && seen == asked_) return count;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "the counter did not answer";
    return 0;
  }
  // One pop-up that moves, searches for `search` and (unless told not to) switches views,
  // closed again.
  void Browse(const std::string& search = "Meier", bool switch_views = true) {
    tmux_.Keys({"M-R"});
    ASSERT_TRUE(tmux_.WaitForText(kBrowserBar));
    tmux_.Keys({"Down", "PgDn", "S"});
    ASSERT_TRUE(tmux_.WaitForText("Search string"));
    tmux_.Type(search);
    ASSERT_TRUE(tmux_.WaitFor([](const std::string& s) { return !Has(s, "Search string"); }));
    if (switch_views) {
      tmux_.Keys({"V"});
      ASSERT_TRUE(tmux_.WaitForText("Customers by number"));
      tmux_.Keys({"Down", "Enter"});
    }
    tmux_.WaitForQuiet(100);
    CloseBrowser();
    tmux_.WaitForQuiet(100);
  }

  // What `pop_ups` pop-ups made with `browse` allocated: in all, and how many of them did; the
  // first that allocates is reported with its count.
  struct Counted {
    uint64_t total = 0;
    int allocating = 0;
  };
  template <typename Browsing>
  Counted CountPopUps(int pop_ups, Browsing browse) {
    Counted counted;
    for (int i = 0; i < pop_ups && !HasFatalFailure(); ++i) {
      uint64_t before = Allocations();
      browse();
      uint64_t made = Allocations() - before;
      if (made > 0 && counted.allocating++ == 0) {
        ADD_FAILURE() << "pop-up " << i + 1 << ": " << made;
      }
      counted.total += made;
    }
    return counted;
  }

  // Starts vorlent with the counter, `environment` before it, and learns its process id.
  void StartCounted(const std::string& environment = "") {
    ASSERT_TRUE(tmux_.Start(
        100, 30, environment + " LD_PRELOAD=" + library_ + " VLT_ALLOC_COUNT_FILE=" + count_file_));
    tmux_.Type("echo \"host=[$PPID]\"");
    ASSERT_TRUE(tmux_.WaitForText("\nhost=["));
    std::string screen = tmux_.ScreenText();
    pid_ = std::atoi(screen.c_str() + screen.find("\nhost=[") + 7);
    ASSERT_GT(pid_, 0);
  }

  std::string library_;
  std::string count_file_;
  pid_t pid_ = -1;
  uint64_t asked_ = 0;
};

TEST_F(AllocationE2e, APopUpAllocatesNothingFromTheHotKeyToTheRestoredScreen) {
  StartCounted();
  // The first pop-up builds what every later one keeps: the file's indexes, the buffers. That
  // the counter sees it shows that the counter counts.
  uint64_t start = Allocations();
  PopUp();
  CloseBrowser();
  Browse();
  EXPECT_GT(Allocations() - start, 0u) << "the counter saw nothing of the first pop-up";
  constexpr int kPopUps = 100;
  const Counted counted = CountPopUps(kPopUps, [&] { Browse(); });
  EXPECT_EQ(counted.total, 0u) << counted.allocating << " of " << kPopUps << " pop-ups allocated";
}

// Typed fields chosen: the numbers' columns, a search that reads a number and the paste of
// one are formatted and parsed in fixed buffers; no pop-up after the first allocates.
TEST_F(AllocationE2e, TypedFieldsChosenAllocateNothingEither) {
  std::filesystem::create_directories(tmux_.directory() + "/config/vorlent");
  std::ofstream(tmux_.directory() + "/config/vorlent/vorlent.conf") << "typed-fields = yes\n";
  std::ofstream(tmux_.directory() + "/VLT.DSC") << kCustomersByNumberView;
  StartCounted();
  auto browse_numbers = [&] { Browse("1500", false); };
  PopUp();
  ASSERT_TRUE(Has(tmux_.ScreenText(), "1001")) << "the numbers are shown\n" << tmux_.ScreenText();
  CloseBrowser();
  browse_numbers();
  EXPECT_EQ(CountPopUps(20, browse_numbers).total, 0u);
}

// With vlt-recmgr gone (killed), the pop-ups read the files in vorlent's own process and each
// Open asks whether a server answers again: after the first such pop-up, none allocates.
TEST_F(AllocationE2e, WithTheServerGoneAPopUpAllocatesNothingEither) {
  char pattern[] = "/tmp/vorlent-run-XXXXXX";  // mode 0700, as a runtime directory is
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string runtime = pattern;
  {
    testing::Recmgr server(runtime);
    ASSERT_TRUE(server.Start());
    StartCounted("VORLENT_RECMGR_SOCKET= XDG_RUNTIME_DIR=" + runtime);
    PopUp();
    CloseBrowser();
    Browse();  // through the server
    ASSERT_EQ(::kill(server.pid(), SIGKILL), 0);
    Browse();  // the first in this process opens the files here
    EXPECT_EQ(CountPopUps(20, [&] { Browse(); }).total, 0u);
  }
  std::filesystem::remove_all(runtime);
}

}  // namespace
}  // namespace vorlent
