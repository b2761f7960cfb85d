// The chain's rules: what a copy answers itself, what it sends on to the host above (innermost
// first), and how a copy started inside holds a release; first on one copy without sockets,
// then on two copies chained over real sockets, each served by its own loop.
#include "platform/host/chain_service.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "popup/tsr_host.h"

namespace vorlent {
namespace {

ChainRequest Make(ChainFunction f, uint16_t id = 0, uint8_t scan = 0,
                  const char* identifier = "VLT     ") {
  ChainRequest r;
  r.function = static_cast<uint16_t>(f);
  r.id = id;
  r.scan_code = scan;
  std::memcpy(r.identifier, identifier, 8);
  return r;
}

TEST(ChainRules, WhatALoneCopyAnswersItself) {
  struct Case {
    const char* name;
    ChainRequest request;
    uint16_t ax;
    uint16_t id;
  };
  const Case cases[] = {
      {"our identifier: resident, with our id", Make(ChainFunction::kCheckResident), kHostYes, 3},
      {"another identifier: not loaded; a copy started here would be the next",
       Make(ChainFunction::kCheckResident, 0, 0, "OTHER   "), 0, 4},
      {"our hot key is taken", Make(ChainFunction::kCheckHotKey, 0, 0x13), kHostYes, 0},
      {"another hot key is free", Make(ChainFunction::kCheckHotKey, 0, 0x14), 0, 0},
      {"a release for another copy finds nobody", Make(ChainFunction::kRelease, 7), kHostYes, 0},
      {"a restart for another copy finds nobody", Make(ChainFunction::kRestart, 7), kHostYes, 0},
  };
  for (const Case& c : cases) {
    PopupScheduler copy;
    ChainService chain(copy, "");
    chain.SetIdentity(3, 0x13);
    bool child = false;
    ChainAnswer a = chain.Answer(c.request, &child);
    EXPECT_EQ(a.ax, c.ax) << c.name;
    EXPECT_EQ(a.id, c.id) << c.name;
    EXPECT_EQ(copy.copy(), PopupScheduler::Copy::kResident) << c.name;
  }
}

TEST(ChainRules, ReleaseRestartAndRemoval) {
  PopupScheduler copy;
  ChainService chain(copy, "");
  chain.SetIdentity(0x0103, 0x13);  // only the low byte names the copy
  bool child = false;
  EXPECT_EQ(chain.Answer(Make(ChainFunction::kRelease, 3), &child).ax, 0);
  EXPECT_TRUE(copy.releasing());
  // While it is being released, its id word says so.
  EXPECT_EQ(chain.Answer(Make(ChainFunction::kCheckResident), &child).id, 0xFF03);
  EXPECT_EQ(chain.Answer(Make(ChainFunction::kRestart, 3), &child).ax, 0);
  EXPECT_EQ(copy.copy(), PopupScheduler::Copy::kResident);

  // A removed copy answers nothing as itself: its identifier and hot key are free again.
  copy.ReleaseAsked();
  struct NoProgram : ProgramView {
    ProgramState Look() override { return {}; }
  } program;
  copy.TerminalSize(30, 100);
  ASSERT_TRUE(copy.Tick({}, program, false, false).remove);
  EXPECT_EQ(chain.Answer(Make(ChainFunction::kCheckResident), &child).ax, 0);
  EXPECT_EQ(chain.Answer(Make(ChainFunction::kCheckHotKey, 0, 0x13), &child).ax, 0);
  EXPECT_EQ(chain.Answer(Make(ChainFunction::kRelease, 3), &child).ax, kHostYes);

  // A copy inside registers on its connection, and says when it is gone.
  chain.Answer(Make(ChainFunction::kRegisterChild), &child);
  EXPECT_TRUE(child);
  chain.Answer(Make(ChainFunction::kChildRemoved), &child);
  EXPECT_FALSE(child);
}

// A copy with its own socket and loop, served on a thread of its own.
class ServedCopy {
 public:
  ServedCopy(const std::string& path, const std::string& parent, uint16_t id)
      : chain_(copy_, parent) {
    chain_.SetIdentity(id, 0x13);
    copy_.TerminalSize(30, 100);
    listening_ = chain_.Listen(path);
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    probe_ = ::eventfd(0, EFD_CLOEXEC);
    chain_.Attach(loop_);
    loop_.Watch(stop_, [this] { stopping_ = true; });
    loop_.Watch(probe_, [this] {
      uint64_t v;
      EXPECT_EQ(::read(probe_, &v, sizeof v), 8);
      child_resident_ = chain_.child_resident();
      ++probes_;
    });
    thread_ = std::thread([this] {
      while (!stopping_) loop_.RunOnce(std::nullopt);
    });
  }
  ~ServedCopy() {
    uint64_t one = 1;
    EXPECT_EQ(::write(stop_, &one, sizeof one), 8);
    thread_.join();
    ::close(stop_);
    ::close(probe_);
  }
  bool listening() const { return listening_; }
  PopupScheduler& copy() { return copy_; }
  // Asks the copy's own loop whether a copy inside holds it.
  bool ChildResident() {
    int before = probes_;
    uint64_t one = 1;
    EXPECT_EQ(::write(probe_, &one, sizeof one), 8);
    while (probes_ == before) std::this_thread::yield();
    return child_resident_;
  }
  // Waits (without end; the test's time-out bounds it) until the copy's loop sees `resident`.
  void WaitForChild(bool resident) {
    while (ChildResident() != resident) std::this_thread::yield();
  }

 private:
  PopupScheduler copy_;
  ChainService chain_;
  EventLoop loop_;
  bool listening_ = false;
  int stop_ = -1;
  int probe_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<int> probes_{0};
  std::atomic<bool> child_resident_{false};
  std::thread thread_;
};

class ChainOfTwo : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vorlent-chain-service-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::string root_;
};

TEST_F(ChainOfTwo, RequestsGoInnermostFirstAndOnUpward) {
  ServedCopy outer(root_ + "/outer", "", 1);
  ASSERT_TRUE(outer.listening());
  PopupScheduler inner_copy;
  ChainService inner(inner_copy, root_ + "/outer");
  inner.SetIdentity(2, 0x13);
  bool child = false;

  // The inner copy answers for itself first.
  ChainAnswer a = inner.Answer(Make(ChainFunction::kCheckResident), &child);
  EXPECT_EQ(a.ax, kHostYes);
  EXPECT_EQ(a.id, 2);
  // A release for the outer copy goes up to it.
  EXPECT_EQ(inner.Answer(Make(ChainFunction::kRelease, 1), &child).ax, 0);
  EXPECT_TRUE(outer.copy().releasing());
  EXPECT_FALSE(inner_copy.releasing());
  EXPECT_EQ(inner.Answer(Make(ChainFunction::kRestart, 1), &child).ax, 0);
  EXPECT_FALSE(outer.copy().releasing());
  // Nobody up the chain has copy 9.
  EXPECT_EQ(inner.Answer(Make(ChainFunction::kRelease, 9), &child).ax, kHostYes);
  // Another program's identifier: not loaded anywhere; the next copy comes inside the inner.
  a = inner.Answer(Make(ChainFunction::kCheckResident, 0, 0, "OTHER   "), &child);
  EXPECT_EQ(a.ax, 0);
  EXPECT_EQ(a.id, 3);
}

TEST_F(ChainOfTwo, ACopyStartedInsideHoldsTheReleaseUntilItIsRemoved) {
  ServedCopy outer(root_ + "/outer", "", 1);
  ASSERT_TRUE(outer.listening());
  {
    PopupScheduler inner_copy;
    ChainService inner(inner_copy, root_ + "/outer");
    ASSERT_TRUE(inner.Listen(root_ + "/inner"));  // goes resident inside: registers above
    outer.WaitForChild(true);
    inner.TellRemoved();
    outer.WaitForChild(false);

    // Resident again (a fresh copy), then simply gone: its link closes, and holds nothing.
    PopupScheduler again_copy;
    ChainService again(again_copy, root_ + "/outer");
    ASSERT_TRUE(again.Listen(root_ + "/again"));
    outer.WaitForChild(true);
  }
  outer.WaitForChild(false);
  // Its socket went with it.
  EXPECT_FALSE(std::filesystem::exists(root_ + "/inner"));
  EXPECT_FALSE(std::filesystem::exists(root_ + "/again"));
}

}  // namespace
}  // namespace vorlent
