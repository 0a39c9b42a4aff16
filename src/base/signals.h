#pragma once

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <initializer_list>

#include "base/failure.h"

// Signals for a loop that waits in one place, the way a careful subprocess
// loop handles them: while a SignalCatcher is active its signals are blocked
// everywhere except inside Poll(), and their handler does nothing but record
// what arrived. Passing a signal on, cleaning up and ending the process are
// the loop's work, done in ordinary code after Poll() returns.
//
// One catcher is active at a time (the editor's while a line is edited, the
// commit's while git runs); it puts everything back when it goes. It is also
// the one that knows the signal mask a child is to start with: the mask from
// before it, never one with its signals blocked. Subprocess::Start asks for it.
class SignalCatcher {
 public:
  SignalCatcher() = default;
  ~SignalCatcher() { (void)Release(); }
  SignalCatcher(const SignalCatcher&) = delete;
  SignalCatcher& operator=(const SignalCatcher&) = delete;

  // Catches |signals|. A signal that this process was started with set to be
  // ignored stays ignored and is never recorded: whoever started us chose
  // that (a script's "cmd &" ignores SIGINT and SIGQUIT).
  MaybeFailure Catch(std::initializer_list<int> signals);
  // Catches |sig| whatever its disposition was (SIGCHLD, say: ignoring it
  // would let the kernel reap the child before its status is read).
  MaybeFailure CatchAlways(int sig);
  // Keeps |sig| blocked, inside Poll() too, without a handler: a SIGPIPE from
  // a write to a reader that has gone waits until Release() (and then ends
  // the process as it would have, once its work is done).
  MaybeFailure KeepBlocked(int sig);

  // ppoll() on |fds| with the caught signals let in. Returns what ppoll
  // returns; -1 with errno EINTR when a signal was recorded.
  int Poll(struct pollfd* fds, nfds_t count, const struct timespec* timeout);
  // Lets in signals that are already pending, without waiting.
  void DeliverPending();

  // The oldest recorded signal not yet taken, or 0.
  int NextRecorded();

  // The signal mask a child started now is to run with: while a catcher is
  // active, the mask this process had before it (before the outermost one,
  // should one be made active inside another); else the mask as it is.
  static MaybeFailure MaskForChildren(sigset_t* mask);

  // Restores the handlers and the signal mask. Signals that arrived and
  // were recorded but not taken are forgotten; call DeliverPending() and
  // NextRecorded() first to see them. The destructor calls it too, for every other
  // way out; what it cannot restore is said here.
  MaybeFailure Release();

 private:
  MaybeFailure Install(int sig, bool keep_ignored);
  MaybeFailure BlockFirst();

  bool active_ = false;
  // The catcher that was the innermost active one when this one became
  // active, if any; the innermost is the head of that chain.
  SignalCatcher* outer_ = nullptr;
  static inline SignalCatcher* innermost_ = nullptr;
  sigset_t original_mask_;
  sigset_t wait_mask_;  // the mask inside Poll()
  struct Saved {
    int sig;
    struct sigaction action;
  };
  Saved saved_[16];
  int saved_count_ = 0;
};

// Ends the process by |sig| with its default action, as if nothing had ever
// caught it (or, should the system not allow that, with status 128 + |sig|).
// For SIGINT, SIGTERM, SIGHUP, SIGQUIT and the like.
[[noreturn]] void DieBySignal(int sig);

// Stops the process by |sig| (SIGTSTP, say) with its default action and
// returns once it is continued, with |sig| caught and blocked as before.
// False if the system would not let it stop, or not put things back.
[[nodiscard]] bool StopBySignal(int sig);
