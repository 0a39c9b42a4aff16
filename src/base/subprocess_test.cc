#include "base/subprocess.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iterator>
#include <string>
#include <vector>

#include "base/signals.h"

extern char** environ;

namespace {

// Set when the tests run under the launcher that makes every system call
// newer than Linux 3.10 fail, as on such a kernel.
bool OnOldKernel() { return getenv("TIJIAO_OLD_KERNEL") != nullptr; }

// Runs "sh -c SCRIPT" to its end and returns what it wrote.
std::string RunShell(Subprocess* child, const std::string& script,
                     Subprocess::Errors errors = Subprocess::Errors::kWithOutput) {
  EXPECT_EQ(child->Start("sh", {"-c", script}, errors), std::nullopt);
  std::string output;
  bool ended = false;
  EXPECT_EQ(child->Wait(std::nullopt, &output, &ended), std::nullopt);
  EXPECT_TRUE(ended);
  EXPECT_FALSE(child->running());
  return output;
}

TEST(Subprocess, TellsHowTheChildEnded) {
  struct {
    const char* script;
    Subprocess::Errors errors;
    std::string output;
    bool exited;
    int code;
  } cases[] = {
      {"echo out; echo err >&2", Subprocess::Errors::kWithOutput, "out\nerr\n", true, 0},
      {"echo out; echo err >&2; exit 3", Subprocess::Errors::kDiscarded, "out\n", true, 3},
      {"printf x; kill -TERM $$", Subprocess::Errors::kWithOutput, "x", false, SIGTERM},
      {"kill -KILL $$", Subprocess::Errors::kWithOutput, "", false, SIGKILL},
      // Standard input is the null device: read finds its end at once.
      {"read line; echo $?", Subprocess::Errors::kWithOutput, "1\n", true, 0},
  };
  for (const auto& c : cases) {
    Subprocess child;
    EXPECT_EQ(RunShell(&child, c.script, c.errors), c.output) << c.script;
    EXPECT_EQ(child.end().exited, c.exited) << c.script;
    EXPECT_EQ(child.end().code, c.code) << c.script;
    EXPECT_EQ(child.end().succeeded(), c.exited && c.code == 0) << c.script;
  }
}

TEST(Subprocess, ReadsStandardErrorApart) {
  Subprocess child;
  ASSERT_EQ(child.Start("sh", {"-c", "echo out; echo err >&2; echo more; exit 4"},
                        Subprocess::Errors::kApart),
            std::nullopt);
  EXPECT_GE(child.errors_fd(), 0);
  std::string output, errors;
  bool ended = false;
  EXPECT_EQ(child.Wait(std::nullopt, &output, &ended, &errors), std::nullopt);
  EXPECT_TRUE(ended);
  EXPECT_EQ(output, "out\nmore\n");
  EXPECT_EQ(errors, "err\n");
  EXPECT_EQ(child.end().code, 4);
  EXPECT_LT(child.errors_fd(), 0);
  // Without kApart there is no such pipe.
  Subprocess plain;
  ASSERT_EQ(plain.Start("true", {}, Subprocess::Errors::kWithOutput), std::nullopt);
  EXPECT_LT(plain.errors_fd(), 0);
}

TEST(Subprocess, MuchOnStandardErrorDoesNotHoldTheChildUp) {
  // Far more than a pipe holds, on both, in turns: a reader of one pipe
  // alone would leave the child blocked on the other for ever.
  Subprocess child;
  ASSERT_EQ(child.Start("sh",
                        {"-c",
                         "i=0; while [ $i -lt 2000 ]; do "
                         "echo 0123456789012345678901234567890123456789012345678901234567 >&2; "
                         "echo o; i=$((i+1)); done"},
                        Subprocess::Errors::kApart),
            std::nullopt);
  std::string output, errors;
  bool ended = false;
  EXPECT_EQ(
      child.Wait(Subprocess::Clock::now() + std::chrono::seconds(20), &output, &ended, &errors),
      std::nullopt);
  ASSERT_TRUE(ended);
  EXPECT_EQ(output.size(), 2000u * 2);
  EXPECT_EQ(errors.size(), 2000u * 59);
  // Dropped when nobody takes it, and still read.
  Subprocess dropping;
  ASSERT_EQ(dropping.Start("sh", {"-c", "head -c 300000 /dev/zero >&2; echo done"},
                           Subprocess::Errors::kApart),
            std::nullopt);
  output.clear();
  EXPECT_EQ(dropping.Wait(Subprocess::Clock::now() + std::chrono::seconds(20), &output, &ended),
            std::nullopt);
  ASSERT_TRUE(ended);
  EXPECT_EQ(output, "done\n");
}

TEST(Subprocess, GetsNoDescriptorButTheStandardThree) {
  constexpr int kStray = 100;  // open, and not close-on-exec
  ASSERT_EQ(dup2(STDERR_FILENO, kStray), kStray);
  Subprocess child;
  std::string open = RunShell(&child, "cd /proc/self/fd && for fd in *; do echo $fd; done");
  close(kStray);
  // Above 2 there is at most the shell's own descriptor for the listing.
  EXPECT_EQ(open.substr(0, 6), "0\n1\n2\n") << open;
  EXPECT_EQ(open.find("100"), std::string::npos) << open;
}

// Makes close_range fail with ENOSYS in this process and all it starts, as
// on Linux before 5.9 (the rest of the filter lets everything through).
bool FailCloseRange() {
#if defined(__x86_64__) || defined(__aarch64__)
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close_range, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
#else
  return false;
#endif
}

// Where the kernel has no close_range (before 5.9, CentOS 7's 3.10), glibc's
// action that closes the child's descriptors reads /proc/self/fd instead;
// where /proc is not mounted either (a chroot, a container), it failed, and
// no git could be started ("fork/exec /usr/bin/git: No such file or
// directory"). A child of the test hides /proc in a mount namespace of its
// own and loses close_range, then starts a shell, which must start and must
// not get the stray descriptor 9.
TEST(Subprocess, StartsWithNeitherProcNorCloseRange) {
  enum : int { kOk, kNoNamespace, kNoHiding, kNoFilter, kNotStarted, kNotEnded, kStrayOpen };
  pid_t tester = fork();
  ASSERT_GE(tester, 0);
  if (tester == 0) {
    // A user namespace of its own gives a non-root run the right to mount.
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(kNoNamespace);
    // Private first: a mount in a copy of a shared tree would reach the
    // machine's own.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/proc", "tmpfs", 0, nullptr) != 0 || access("/proc/self/fd", F_OK) == 0)
      _exit(kNoHiding);
    if (!FailCloseRange()) _exit(kNoFilter);
    if (dup2(STDERR_FILENO, 9) != 9) _exit(kNoHiding);
    Subprocess child;
    if (child.Start("sh",
                    {"-c", "if { true >&9; } 2>/dev/null; then echo open; else echo closed; fi"},
                    Subprocess::Errors::kWithOutput))
      _exit(kNotStarted);
    std::string output;
    bool ended = false;
    if (child.Wait(std::nullopt, &output, &ended) || !ended || !child.end().succeeded())
      _exit(kNotEnded);
    _exit(output == "closed\n" ? kOk : kStrayOpen);
  }
  int status = 0;
  ASSERT_EQ(waitpid(tester, &status, 0), tester);
  ASSERT_TRUE(WIFEXITED(status));
  int code = WEXITSTATUS(status);
  if (code == kNoNamespace || code == kNoHiding || code == kNoFilter) {
    // CI runs as root, where each of them works: there it is a failure.
    if (getenv("CI")) FAIL() << "cannot hide /proc or take close_range away here: " << code;
    GTEST_SKIP() << "cannot hide /proc or take close_range away here (" << code << ")";
  }
  EXPECT_NE(code, kNotStarted) << "no child could be started";
  EXPECT_EQ(code, kOk);
}

TEST(Subprocess, ProgramNotOnThePath) {
  Subprocess child;
  EXPECT_EQ(child.Start("tijiao-no-such-program", {}, Subprocess::Errors::kWithOutput)->text,
            "exec: \"tijiao-no-such-program\": executable file not found in $PATH");
  EXPECT_FALSE(child.running());
}

TEST(Subprocess, StopsAtTheDeadlineAndIsStoppedOnRequest) {
  Subprocess child;
  ASSERT_EQ(
      child.Start("sh", {"-c", "echo started; exec sleep 30"}, Subprocess::Errors::kWithOutput),
      std::nullopt);
  std::string output;
  bool ended = true;
  auto deadline = Subprocess::Clock::now() + std::chrono::milliseconds(50);
  EXPECT_EQ(child.Wait(deadline, &output, &ended), std::nullopt);
  EXPECT_FALSE(ended);
  EXPECT_TRUE(child.running());
  child.Stop(SIGKILL);
  EXPECT_FALSE(child.running());
  EXPECT_FALSE(child.end().exited);
  EXPECT_EQ(child.end().code, SIGKILL);
}

TEST(Subprocess, DoesNotWaitForWhatTheChildLeftHoldingThePipe) {
  Subprocess child;
  // The background sleep keeps the pipe open after the shell has exited.
  std::string output = RunShell(&child, "sleep 30 & echo $!");
  ASSERT_FALSE(output.empty());
  pid_t left_behind = static_cast<pid_t>(std::stol(output));
  EXPECT_EQ(kill(left_behind, SIGKILL), 0);
  EXPECT_TRUE(child.end().succeeded());
}

TEST(Subprocess, OwnerThatGoesEndsAndReapsTheChild) {
  pid_t pid;
  {
    Subprocess child;
    ASSERT_EQ(child.Start("sleep", {"30"}, Subprocess::Errors::kWithOutput), std::nullopt);
    pid = child.pid();
  }
  // Reaped: not even a zombie is left to signal.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST(Subprocess, AWaitThatCannotTellHowItEndedIsAFailure) {
  Subprocess child;
  ASSERT_EQ(child.Start("true", {}, Subprocess::Errors::kWithOutput), std::nullopt);
  int status;
  ASSERT_EQ(waitpid(child.pid(), &status, 0), child.pid());  // reaped behind its back
  bool reaped = false;
  MaybeFailure failure = child.TryReap(&reaped);
  ASSERT_NE(failure, std::nullopt);
  EXPECT_NE(failure->text.find("cannot tell how it ended"), std::string::npos) << failure->text;
  EXPECT_TRUE(reaped);
  EXPECT_FALSE(child.end().succeeded());
}

TEST(Subprocess, StatusIsKeptWhenStartedWithChildSignalsIgnored) {
  struct sigaction ignore = {}, saved;
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGCHLD, &ignore, &saved), 0);
  Subprocess child;
  RunShell(&child, "exit 7");
  EXPECT_TRUE(child.end().exited);
  EXPECT_EQ(child.end().code, 7);
  struct sigaction after;
  ASSERT_EQ(sigaction(SIGCHLD, &saved, &after), 0);
  EXPECT_EQ(after.sa_handler, SIG_IGN);  // put back as it was found
}

TEST(Subprocess, WaitsThroughAPidfdWhereTheKernelHasOne) {
  long pidfd = syscall(SYS_pidfd_open, getpid(), 0);
  int open_error = errno;
  if (pidfd >= 0) close(static_cast<int>(pidfd));
  Subprocess child;
  ASSERT_EQ(child.Start("true", {}, Subprocess::Errors::kWithOutput), std::nullopt);
  if (OnOldKernel()) {
    // The filter is really on, and the child is waited for without a pidfd.
    EXPECT_LT(pidfd, 0);
    EXPECT_EQ(open_error, ENOSYS);
    EXPECT_EQ(child.exit_notice(), Subprocess::ExitNotice::kChildSignal);
  } else {
    EXPECT_GE(pidfd, 0) << strerror(open_error);
    EXPECT_EQ(child.exit_notice(), Subprocess::ExitNotice::kPidfd);
  }
  std::string output;
  bool ended = false;
  EXPECT_EQ(child.Wait(std::nullopt, &output, &ended), std::nullopt);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(child.end().succeeded());
}

// Another child of this process that ends (SIGCHLD for it) neither ends the
// wait for ours nor is reaped by it; nor does a wait for ours take away the
// news that another of ours has ended.
TEST(Subprocess, OnlyItsOwnChildEndsTheWait) {
  Subprocess ended_first;
  ASSERT_EQ(ended_first.Start("sh", {"-c", "exit 3"}, Subprocess::Errors::kWithOutput),
            std::nullopt);
  Subprocess ours;
  ASSERT_EQ(ours.Start("sleep", {"30"}, Subprocess::Errors::kWithOutput), std::nullopt);
  char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                        const_cast<char*>("exit 5"), nullptr};
  pid_t foreign;
  ASSERT_EQ(posix_spawnp(&foreign, "sh", nullptr, nullptr, argv, environ), 0);

  std::string output;
  bool ended = true;
  // Long enough for both the others to have ended meanwhile.
  auto deadline = Subprocess::Clock::now() + std::chrono::milliseconds(500);
  EXPECT_EQ(ours.Wait(deadline, &output, &ended), std::nullopt);
  EXPECT_FALSE(ended);
  EXPECT_TRUE(ours.running());
  EXPECT_TRUE(Subprocess::Clock::now() >= deadline);

  int status = 0;
  ASSERT_EQ(waitpid(foreign, &status, 0), foreign);  // still there to be reaped
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);

  EXPECT_EQ(ended_first.Wait(std::nullopt, &output, &ended), std::nullopt);
  EXPECT_TRUE(ended);
  EXPECT_EQ(ended_first.end().code, 3);

  ours.Stop(SIGKILL);
  EXPECT_EQ(ours.end().code, SIGKILL);
}

TEST(Subprocess, PutsTheChildSignalBackOnceTheLastChildIsReaped) {
  struct sigaction before;
  ASSERT_EQ(sigaction(SIGCHLD, nullptr, &before), 0);
  {
    Subprocess first, second;
    ASSERT_EQ(first.Start("true", {}, Subprocess::Errors::kWithOutput), std::nullopt);
    ASSERT_EQ(second.Start("true", {}, Subprocess::Errors::kWithOutput), std::nullopt);
    std::string output;
    bool ended = false;
    EXPECT_EQ(first.Wait(std::nullopt, &output, &ended), std::nullopt);
    EXPECT_TRUE(ended);
    struct sigaction meanwhile;
    ASSERT_EQ(sigaction(SIGCHLD, nullptr, &meanwhile), 0);
    if (second.exit_notice() == Subprocess::ExitNotice::kChildSignal) {
      EXPECT_NE(meanwhile.sa_handler, before.sa_handler);  // still needed for the second
    }
    EXPECT_EQ(second.Wait(std::nullopt, &output, &ended), std::nullopt);
    EXPECT_TRUE(ended);
  }
  struct sigaction after;
  ASSERT_EQ(sigaction(SIGCHLD, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  EXPECT_EQ(after.sa_flags, before.sa_flags);
}

// Without a pidfd only SIGCHLD tells that a child has ended; blocked, it
// never would, and a wait would never end: that is said at the start.
TEST(Subprocess, ChildSignalBlockedAtTheStart) {
  sigset_t chld, saved;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &chld, &saved), 0);
  for (int round = 0; round < 2; ++round) {  // found out at the first, known at the second
    Subprocess child;
    MaybeFailure failure = child.Start("true", {}, Subprocess::Errors::kWithOutput);
    if (OnOldKernel()) {
      ASSERT_NE(failure, std::nullopt);
      EXPECT_EQ(failure->text,
                "waitpid " + child.program() +
                    ": SIGCHLD is blocked and the kernel has no pidfd_open: cannot tell when it "
                    "ends");
      EXPECT_FALSE(child.running());
    } else {
      ASSERT_EQ(failure, std::nullopt);
      std::string output;
      bool ended = false;
      EXPECT_EQ(child.Wait(std::nullopt, &output, &ended), std::nullopt);
      EXPECT_TRUE(child.end().succeeded());
    }
  }
  ASSERT_EQ(sigprocmask(SIG_SETMASK, &saved, nullptr), 0);
}

// The signals blocked in a child started now, as its kernel reports them
// (bit N-1 for signal N).
unsigned long long BlockedInAChild() {
  Subprocess child;
  // exec: dash's own fork for a command would start it with nothing blocked.
  std::string line = RunShell(&child, "exec grep '^SigBlk:' /proc/self/status");
  size_t colon = line.find(':');
  if (colon == std::string::npos) {
    ADD_FAILURE() << "no SigBlk line: " << line;
    return 0;
  }
  return std::stoull(line.substr(colon + 1), nullptr, 16);
}

bool Has(unsigned long long blocked, int sig) { return (blocked >> (sig - 1)) & 1; }

// A child never starts with the signals a catcher holds blocked: it gets the
// mask from before the catcher (the outermost, when one is inside another),
// and with no catcher the mask this process has. What the caller itself
// blocked (SIGUSR2 here) the child has blocked too.
TEST(Subprocess, StartsWithTheMaskFromBeforeAnyCatcher) {
  sigset_t usr2, saved;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &usr2, &saved), 0);
  struct {
    const char* when;
    int catchers;  // 0: none; 1: one catching SIGTERM; 2: and one inside it catching SIGINT
  } cases[] = {{"no catcher", 0}, {"one catcher", 1}, {"a catcher inside another", 2}};
  for (const auto& c : cases) {
    SignalCatcher outer, inner;
    if (c.catchers >= 1) {
      ASSERT_EQ(outer.Catch({SIGTERM}), std::nullopt);
    }
    if (c.catchers >= 2) {
      ASSERT_EQ(inner.Catch({SIGINT}), std::nullopt);
    }
    unsigned long long blocked = BlockedInAChild();
    EXPECT_TRUE(Has(blocked, SIGUSR2)) << c.when;
    EXPECT_FALSE(Has(blocked, SIGTERM)) << c.when;
    EXPECT_FALSE(Has(blocked, SIGINT)) << c.when;
  }
  ASSERT_EQ(sigprocmask(SIG_SETMASK, &saved, nullptr), 0);
}

}  // namespace
