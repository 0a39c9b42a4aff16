#include "base/signals.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each test starts with the signals it uses at their default action and
// unblocked, whatever the test runner was started with (a script's "cmd &"
// ignores SIGINT and SIGQUIT), and gets them back as they were.
class SignalCatcherTest : public ::testing::Test {
 protected:
  static constexpr int kUsed[] = {SIGUSR1, SIGUSR2, SIGHUP, SIGPIPE, SIGTERM};

  void SetUp() override {
    ASSERT_EQ(sigprocmask(SIG_BLOCK, nullptr, &mask_), 0);
    for (size_t i = 0; i < std::size(kUsed); ++i) {
      struct sigaction deflt = {};
      deflt.sa_handler = SIG_DFL;
      ASSERT_EQ(sigaction(kUsed[i], &deflt, &saved_[i]), 0);
    }
    sigset_t used;
    sigemptyset(&used);
    for (int sig : kUsed) sigaddset(&used, sig);
    ASSERT_EQ(sigprocmask(SIG_UNBLOCK, &used, nullptr), 0);
  }
  void TearDown() override {
    for (size_t i = 0; i < std::size(kUsed); ++i) sigaction(kUsed[i], &saved_[i], nullptr);
    sigprocmask(SIG_SETMASK, &mask_, nullptr);
  }

  static bool Blocked(int sig) {
    sigset_t now;
    sigprocmask(SIG_BLOCK, nullptr, &now);
    return sigismember(&now, sig);
  }
  static bool Pending(int sig) {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, sig);
  }
  static void (*Handler(int sig))(int) {
    struct sigaction now;
    sigaction(sig, nullptr, &now);
    return now.sa_handler;
  }

  sigset_t mask_;
  struct sigaction saved_[std::size(kUsed)];
};

TEST_F(SignalCatcherTest, RecordsASignalOnlyWhileWaiting) {
  SignalCatcher signals;
  ASSERT_EQ(signals.Catch({SIGUSR1, SIGUSR2}), std::nullopt);
  EXPECT_TRUE(Blocked(SIGUSR1));
  ASSERT_EQ(raise(SIGUSR1), 0);
  // Outside Poll() it only waits: the code between polls is never interrupted.
  EXPECT_TRUE(Pending(SIGUSR1));
  EXPECT_EQ(signals.NextRecorded(), 0);
  signals.DeliverPending();
  EXPECT_EQ(signals.NextRecorded(), SIGUSR1);
  EXPECT_EQ(signals.NextRecorded(), 0);
  EXPECT_FALSE(Pending(SIGUSR1));
}

TEST_F(SignalCatcherTest, PollReturnsWhenASignalArrives) {
  SignalCatcher signals;
  ASSERT_EQ(signals.Catch({SIGUSR1}), std::nullopt);
  pid_t parent = getpid();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    usleep(50 * 1000);
    kill(parent, SIGUSR1);
    _exit(0);
  }
  struct timespec ten_seconds = {10, 0};
  EXPECT_EQ(signals.Poll(nullptr, 0, &ten_seconds), -1);
  EXPECT_EQ(errno, EINTR);
  EXPECT_EQ(signals.NextRecorded(), SIGUSR1);
  int status;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
}

TEST_F(SignalCatcherTest, IgnoredSignalStaysIgnoredUnlessCaughtAlways) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGHUP, &ignore, nullptr), 0);
  ASSERT_EQ(sigaction(SIGUSR2, &ignore, nullptr), 0);
  {
    SignalCatcher signals;
    ASSERT_EQ(signals.Catch({SIGHUP}), std::nullopt);
    ASSERT_EQ(signals.CatchAlways(SIGUSR2), std::nullopt);
    EXPECT_EQ(Handler(SIGHUP), SIG_IGN);
    EXPECT_NE(Handler(SIGUSR2), SIG_IGN);
    ASSERT_EQ(raise(SIGHUP), 0);
    ASSERT_EQ(raise(SIGUSR2), 0);
    signals.DeliverPending();
    EXPECT_EQ(signals.NextRecorded(), SIGUSR2);
    EXPECT_EQ(signals.NextRecorded(), 0);
  }
  EXPECT_EQ(Handler(SIGUSR2), SIG_IGN);  // put back
}

TEST_F(SignalCatcherTest, ReleasePutsHandlersAndMaskBack) {
  {
    SignalCatcher signals;
    ASSERT_EQ(signals.Catch({SIGUSR1, SIGTERM}), std::nullopt);
    EXPECT_NE(Handler(SIGTERM), SIG_DFL);
    EXPECT_TRUE(Blocked(SIGTERM));
  }
  EXPECT_EQ(Handler(SIGTERM), SIG_DFL);
  EXPECT_FALSE(Blocked(SIGTERM));
  EXPECT_FALSE(Blocked(SIGUSR1));
}

TEST_F(SignalCatcherTest, HeldSignalWaitsThroughPollUntilRelease) {
  // Ignored here so that its delivery after Release does not end the test.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, nullptr), 0);
  SignalCatcher signals;
  ASSERT_EQ(signals.Catch({SIGUSR1}), std::nullopt);
  ASSERT_EQ(signals.KeepBlocked(SIGPIPE), std::nullopt);
  ASSERT_EQ(raise(SIGPIPE), 0);
  signals.DeliverPending();
  EXPECT_EQ(signals.NextRecorded(), 0);
  EXPECT_TRUE(Pending(SIGPIPE));
  EXPECT_EQ(signals.Release(), std::nullopt);
  EXPECT_FALSE(Pending(SIGPIPE));
  EXPECT_FALSE(Blocked(SIGPIPE));
}

TEST_F(SignalCatcherTest, SignalTheCallerBlockedStaysBlockedWhileWaiting) {
  sigset_t usr2;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &usr2, nullptr), 0);
  {
    SignalCatcher signals;
    ASSERT_EQ(signals.Catch({SIGUSR2}), std::nullopt);
    ASSERT_EQ(raise(SIGUSR2), 0);
    signals.DeliverPending();
    EXPECT_EQ(signals.NextRecorded(), 0);
    // The handler goes before the mask comes back, so the pending signal
    // meets the default action only once it is unblocked; ignore it first.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGUSR2, &ignore, nullptr), 0);
  }
  EXPECT_TRUE(Blocked(SIGUSR2));  // still, as the caller had it
}

// What a child is to start with follows the catchers as they come and go:
// the mask from before the outermost active one, else the mask as it is now.
TEST_F(SignalCatcherTest, MaskForChildrenIsTheOneFromBeforeTheCatchers) {
  auto children_block = [](int sig) {
    sigset_t mask;
    EXPECT_EQ(SignalCatcher::MaskForChildren(&mask), std::nullopt);
    return sigismember(&mask, sig) == 1;
  };
  sigset_t hup;
  sigemptyset(&hup);
  sigaddset(&hup, SIGHUP);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &hup, nullptr), 0);
  EXPECT_TRUE(children_block(SIGHUP));  // no catcher: the mask as it is
  {
    SignalCatcher outer;
    ASSERT_EQ(outer.Catch({SIGUSR1}), std::nullopt);
    {
      SignalCatcher inner;
      ASSERT_EQ(inner.Catch({SIGUSR2}), std::nullopt);
      ASSERT_EQ(inner.KeepBlocked(SIGPIPE), std::nullopt);
      ASSERT_TRUE(Blocked(SIGUSR1) && Blocked(SIGUSR2) && Blocked(SIGPIPE));
      EXPECT_FALSE(children_block(SIGUSR1) || children_block(SIGUSR2) || children_block(SIGPIPE));
      EXPECT_TRUE(children_block(SIGHUP));
      EXPECT_EQ(inner.Release(), std::nullopt);
      EXPECT_EQ(inner.Release(), std::nullopt);  // a second time changes nothing
    }
    EXPECT_FALSE(children_block(SIGUSR1));
    EXPECT_TRUE(children_block(SIGHUP));
  }
  // All gone: the mask as it is now, whatever is blocked by then.
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &term, nullptr), 0);
  EXPECT_TRUE(children_block(SIGTERM));
  EXPECT_TRUE(children_block(SIGHUP));
}

// An outer catcher holds a signal off around an inner one's work (the
// commit inside the keeping of its message): the inner one still lets it in
// while it waits, and once it has gone the outer one holds it again.
TEST_F(SignalCatcherTest, AnInnerCatcherLetsInWhatAnOuterOneHoldsOff) {
  SignalCatcher outer;
  ASSERT_EQ(outer.Catch({SIGUSR1}), std::nullopt);
  {
    SignalCatcher inner;
    ASSERT_EQ(inner.Catch({SIGUSR1}), std::nullopt);
    ASSERT_EQ(raise(SIGUSR1), 0);
    EXPECT_TRUE(Pending(SIGUSR1));
    inner.DeliverPending();
    EXPECT_FALSE(Pending(SIGUSR1));
    EXPECT_EQ(inner.NextRecorded(), SIGUSR1);
    EXPECT_EQ(inner.Release(), std::nullopt);
  }
  EXPECT_TRUE(Blocked(SIGUSR1));
  ASSERT_EQ(raise(SIGUSR1), 0);
  EXPECT_TRUE(Pending(SIGUSR1));
  outer.DeliverPending();
  EXPECT_EQ(outer.NextRecorded(), SIGUSR1);
}

TEST_F(SignalCatcherTest, DieBySignalEndsTheProcessByThatSignal) {
  for (int sig : {SIGTERM, SIGHUP, SIGUSR1}) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      SignalCatcher signals;
      if (signals.Catch({sig})) _exit(100);
      // Caught and blocked as it would be after a recorded signal.
      DieBySignal(sig);
      _exit(101);
    }
    int status;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << sig << " status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
  }
}

}  // namespace
