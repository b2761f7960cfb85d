// The host's loop: a handler per descriptor, called when it is ready, and handlers that change
// what is watched while the loop runs them.
#include "platform/host/event_loop.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <string>

namespace vorlent {
namespace {

class EventLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int& fd : fds_) fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  void TearDown() override {
    for (int fd : fds_) ::close(fd);
  }
  void Ready(int i) {
    uint64_t one = 1;
    ASSERT_EQ(::write(fds_[i], &one, sizeof one), 8);
  }
  void Take(int i) {
    uint64_t v;
    EXPECT_EQ(::read(fds_[i], &v, sizeof v), 8);
  }
  int fds_[3];
  std::string calls_;
};

TEST_F(EventLoopTest, ReadyDescriptorsAreDispatchedInTheOrderWatched) {
  EventLoop loop;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(loop.Watch(fds_[i], [this, i] {
      Take(i);
      calls_ += static_cast<char>('a' + i);
    }));
  }
  Ready(2);
  Ready(0);
  ASSERT_TRUE(loop.RunOnce(std::nullopt));
  EXPECT_EQ(calls_, "ac");
  // Nothing ready: the deadline ends the wait.
  ASSERT_TRUE(loop.RunOnce(std::chrono::steady_clock::now()));
  EXPECT_EQ(calls_, "ac");
}

TEST_F(EventLoopTest, AHandlerMayUnwatchItselfAndOthersAndWatchAnew) {
  EventLoop loop;
  loop.Watch(fds_[0], [&] {
    Take(0);
    calls_ += 'a';
    loop.Unwatch(fds_[0]);
    loop.Unwatch(fds_[1]);  // ready too, but no longer wanted: not called
    loop.Watch(fds_[2], [&] {
      Take(2);
      calls_ += 'c';
    });
  });
  loop.Watch(fds_[1], [&] { calls_ += 'b'; });
  Ready(0);
  Ready(1);
  Ready(2);
  ASSERT_TRUE(loop.RunOnce(std::nullopt));
  EXPECT_EQ(calls_, "a");  // the one watched during the round waits for the next
  ASSERT_TRUE(loop.RunOnce(std::nullopt));
  EXPECT_EQ(calls_, "ac");
}

TEST_F(EventLoopTest, TheTableHasItsLimit) {
  EventLoop loop;
  for (int i = 0; i < EventLoop::kMaxWatched; ++i) EXPECT_TRUE(loop.Watch(1000 + i, [] {}));
  EXPECT_FALSE(loop.Watch(5000, [] {}));
  EXPECT_TRUE(loop.Watch(1000, [] {}));  // watching again replaces
  EXPECT_FALSE(loop.Watch(-1, [] {}));
}

}  // namespace
}  // namespace vorlent
