#include "base/signals.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

// What the handler recorded, oldest first. Only the handler moves the head,
// and it runs with every caught signal blocked; only NextRecorded() moves the tail,
// and it runs outside Poll(), where they are all blocked too.
constexpr int kRecorded = 64;
volatile sig_atomic_t recorded[kRecorded];
volatile sig_atomic_t recorded_head = 0;
volatile sig_atomic_t recorded_tail = 0;

extern "C" void Record(int sig) {
  int head = recorded_head;
  if (head - recorded_tail < kRecorded) {
    recorded[head % kRecorded] = sig;
    recorded_head = head + 1;
  }
}

std::string Name(int sig) {
  const char* abbrev = sigabbrev_np(sig);
  return abbrev ? std::string("SIG") + abbrev : std::to_string(sig);
}

Failure SignalFailure(const char* call, int sig, int error) {
  return Failure{std::string(call) + " " + Name(sig) + ": " + strerror(error)};
}

}  // namespace

MaybeFailure SignalCatcher::BlockFirst() {
  if (active_) return std::nullopt;
  if (sigprocmask(SIG_BLOCK, nullptr, &original_mask_) != 0)
    return Failure{std::string("sigprocmask: ") + strerror(errno)};
  wait_mask_ = original_mask_;
  recorded_tail = recorded_head;
  active_ = true;
  outer_ = innermost_;
  innermost_ = this;
  return std::nullopt;
}

MaybeFailure SignalCatcher::MaskForChildren(sigset_t* mask) {
  const SignalCatcher* outermost = innermost_;
  while (outermost && outermost->outer_) outermost = outermost->outer_;
  if (outermost) {
    *mask = outermost->original_mask_;
    return std::nullopt;
  }
  if (sigprocmask(SIG_BLOCK, nullptr, mask) != 0)
    return Failure{std::string("sigprocmask: ") + strerror(errno)};
  return std::nullopt;
}

MaybeFailure SignalCatcher::Install(int sig, bool keep_ignored) {
  if (MaybeFailure failure = BlockFirst()) return failure;
  if (saved_count_ == static_cast<int>(sizeof saved_ / sizeof saved_[0]))
    return SignalFailure("sigaction", sig, ENOSPC);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  // Blocked before the handler is set, so it can only ever run inside Poll().
  if (sigprocmask(SIG_BLOCK, &one, nullptr) != 0) return SignalFailure("sigprocmask", sig, errno);
  struct sigaction old;
  if (sigaction(sig, nullptr, &old) != 0) return SignalFailure("sigaction", sig, errno);
  if (keep_ignored && old.sa_handler == SIG_IGN) return std::nullopt;
  struct sigaction action = {};
  action.sa_handler = Record;
  sigfillset(&action.sa_mask);
  action.sa_flags = sig == SIGCHLD ? SA_NOCLDSTOP : 0;
  if (sigaction(sig, &action, nullptr) != 0) return SignalFailure("sigaction", sig, errno);
  saved_[saved_count_++] = {sig, old};
  // Let it in while waiting, unless whoever started us keeps it blocked:
  // the mask from before the outermost catcher says that. An outer catcher
  // that holds the same signal off (around the commit and the keeping of
  // its message) must not keep it out of this one's wait.
  const SignalCatcher* outermost = this;
  while (outermost->outer_) outermost = outermost->outer_;
  if (!sigismember(&outermost->original_mask_, sig)) sigdelset(&wait_mask_, sig);
  return std::nullopt;
}

MaybeFailure SignalCatcher::Catch(std::initializer_list<int> signals) {
  for (int sig : signals) {
    if (MaybeFailure failure = Install(sig, true)) return failure;
  }
  return std::nullopt;
}

MaybeFailure SignalCatcher::CatchAlways(int sig) { return Install(sig, false); }

MaybeFailure SignalCatcher::KeepBlocked(int sig) {
  if (MaybeFailure failure = BlockFirst()) return failure;
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  if (sigprocmask(SIG_BLOCK, &one, nullptr) != 0) return SignalFailure("sigprocmask", sig, errno);
  sigaddset(&wait_mask_, sig);
  return std::nullopt;
}

int SignalCatcher::Poll(struct pollfd* fds, nfds_t count, const struct timespec* timeout) {
  return ppoll(fds, count, timeout, active_ ? &wait_mask_ : nullptr);
}

void SignalCatcher::DeliverPending() {
  const struct timespec now = {0, 0};
  (void)Poll(nullptr, 0, &now);
}

int SignalCatcher::NextRecorded() {
  int tail = recorded_tail;
  if (tail == recorded_head) return 0;
  int sig = recorded[tail % kRecorded];
  recorded_tail = tail + 1;
  return sig;
}

MaybeFailure SignalCatcher::Release() {
  if (!active_) return std::nullopt;
  // Everything is put back that can be, whatever fails on the way; the
  // first failure is the one reported.
  MaybeFailure failure;
  while (saved_count_ > 0) {
    const Saved& saved = saved_[--saved_count_];
    if (sigaction(saved.sig, &saved.action, nullptr) != 0 && !failure)
      failure = SignalFailure("sigaction", saved.sig, errno);
  }
  recorded_tail = recorded_head;
  if (sigprocmask(SIG_SETMASK, &original_mask_, nullptr) != 0 && !failure)
    failure = Failure{std::string("sigprocmask: ") + strerror(errno)};
  active_ = false;
  // Out of the chain wherever it stands in it, so that it never points at a
  // catcher that has gone.
  for (SignalCatcher** link = &innermost_; *link; link = &(*link)->outer_) {
    if (*link == this) {
      *link = outer_;
      break;
    }
  }
  outer_ = nullptr;
  return failure;
}

void DieBySignal(int sig) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  if (sigaction(sig, &action, nullptr) == 0 && sigprocmask(SIG_UNBLOCK, &one, nullptr) == 0)
    (void)raise(sig);
  // Still here: the system would not let the signal end the process. Say
  // how it would have ended, as a shell would.
  _exit(128 + sig);
}

bool StopBySignal(int sig) {
  struct sigaction action = {}, caught;
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  if (sigaction(sig, &action, &caught) != 0) return false;
  sigset_t one, before;
  sigemptyset(&one);
  sigaddset(&one, sig);
  bool stopped = sigprocmask(SIG_UNBLOCK, &one, &before) == 0;
  // Stopped here; the next line runs once something continues us.
  if (stopped) stopped = raise(sig) == 0;
  bool restored = (!stopped || sigprocmask(SIG_SETMASK, &before, nullptr) == 0) &&
                  sigaction(sig, &caught, nullptr) == 0;
  return stopped && restored;
}
