#include "base/subprocess.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

#include "base/program_lookup.h"
#include "base/signals.h"
#include "base/trace.h"

extern char** environ;

namespace {

// posix_spawn's set-up calls report failure by their result, not errno.
class SpawnActions {
 public:
  SpawnActions() : error_(posix_spawn_file_actions_init(&actions_)), initialised_(error_ == 0) {}
  ~SpawnActions() {
    if (initialised_) (void)posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;

  void Open(int fd, const char* path, int flags) {
    if (!error_) error_ = posix_spawn_file_actions_addopen(&actions_, fd, path, flags, 0);
  }
  void Dup(int from, int to) {
    if (!error_) error_ = posix_spawn_file_actions_adddup2(&actions_, from, to);
  }
  void CloseFrom(int fd) {
    if (!error_) error_ = posix_spawn_file_actions_addclosefrom_np(&actions_, fd);
  }
  void Close(int fd) {
    if (!error_) error_ = posix_spawn_file_actions_addclose(&actions_, fd);
  }
  int error() const { return error_; }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  int error_;
  bool initialised_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() : error_(posix_spawnattr_init(&attr_)), initialised_(error_ == 0) {}
  ~SpawnAttributes() {
    if (initialised_) (void)posix_spawnattr_destroy(&attr_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  void SetMask(const sigset_t& mask) {
    if (!error_) error_ = posix_spawnattr_setsigmask(&attr_, &mask);
    if (!error_) error_ = posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK);
  }
  int error() const { return error_; }
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
  int error_;
  bool initialised_;
};

// Where the kernel gives no pidfd (before Linux 5.3, or a sandbox that
// forbids pidfd_open), the end of a child is told by SIGCHLD. Its handler
// writes one byte into the wake-up pipe of every child waited for that way:
// each child has a pipe of its own, so that emptying one (a reap that finds
// its own child still running) takes no news from another. The table holds
// descriptor + 1; 0 is a free slot.
constexpr int kMostNotified = 16;
volatile sig_atomic_t notified_fds[kMostNotified];

extern "C" void NoteChildEnded(int) {
  int saved_errno = errno;
  for (int i = 0; i < kMostNotified; ++i) {
    int fd = notified_fds[i] - 1;
    if (fd < 0) continue;
    const char byte = 0;
    // A full pipe is readable already; nothing else can go wrong here that
    // anyone could be told of.
    ssize_t ignored = write(fd, &byte, 1);
    (void)ignored;
  }
  errno = saved_errno;
}

// Whether pidfd_open has been refused once: then it is not asked again.
bool pidfd_refused = false;

// Blocked by whoever started us, SIGCHLD would never reach the handler,
// and a wait for the child would never end.
bool ChildSignalBlocked() {
  sigset_t mask;
  return sigprocmask(SIG_BLOCK, nullptr, &mask) == 0 && sigismember(&mask, SIGCHLD) == 1;
}

Failure CannotTellTheEnd(const std::string& program) {
  return Failure{"waitpid " + program +
                 ": SIGCHLD is blocked and the kernel has no pidfd_open: cannot tell when it ends"};
}

// While a child of ours runs, SIGCHLD must not be ignored: the kernel
// would reap the child itself and its wait status would be lost. Whoever
// started us with it ignored gets it back once the last child is reaped;
// so does whoever had it as it was before the handler for the wake-up
// pipes was put in.
class ChildSignalGuard {
 public:
  static MaybeFailure Acquire() {
    if (holders_++ > 0) return std::nullopt;
    struct sigaction current;
    if (sigaction(SIGCHLD, nullptr, &current) != 0) {
      --holders_;
      return SystemFailure("sigaction", "SIGCHLD", errno);
    }
    changed_ = current.sa_handler == SIG_IGN || (current.sa_flags & SA_NOCLDWAIT);
    if (!changed_) return std::nullopt;
    saved_ = current;
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    if (sigaction(SIGCHLD, &plain, nullptr) != 0) {
      --holders_;
      changed_ = false;
      return SystemFailure("sigaction", "SIGCHLD", errno);
    }
    return std::nullopt;
  }
  // Puts in the handler that feeds the wake-up pipes, for as long as any
  // child is held. SA_RESTART: a read or a write that it interrupts goes on
  // as if nothing had come; a poll returns EINTR, which every loop here
  // takes as a reason to look again.
  static MaybeFailure Notify() {
    if (notifying_) return std::nullopt;
    if (!changed_ && sigaction(SIGCHLD, nullptr, &saved_) != 0)
      return SystemFailure("sigaction", "SIGCHLD", errno);
    struct sigaction notify = {};
    notify.sa_handler = NoteChildEnded;
    sigfillset(&notify.sa_mask);
    notify.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    if (sigaction(SIGCHLD, &notify, nullptr) != 0)
      return SystemFailure("sigaction", "SIGCHLD", errno);
    changed_ = notifying_ = true;
    return std::nullopt;
  }
  static void Release() {
    if (holders_ == 0 || --holders_ > 0 || !changed_) return;
    // Put back as found; should that fail, SIGCHLD keeps its default
    // action, which is to do nothing, or the handler, which finds no pipe
    // left to write into.
    (void)sigaction(SIGCHLD, &saved_, nullptr);
    changed_ = notifying_ = false;
  }

 private:
  static inline int holders_ = 0;
  static inline bool changed_ = false;
  static inline bool notifying_ = false;
  static inline struct sigaction saved_ = {};
};

// The pipe git's output comes through: both ends close-on-exec, ours not
// blocking (the child's end is a separate open file and stays blocking).
MaybeFailure OpenPipe(const std::string& for_program, UniqueFd* read_end, UniqueFd* write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return SystemFailure("pipe", for_program, errno);
  *read_end = UniqueFd(fds[0]);
  *write_end = UniqueFd(fds[1]);
  int flags = fcntl(fds[0], F_GETFL);
  if (flags < 0 || fcntl(fds[0], F_SETFL, flags | O_NONBLOCK) < 0)
    return SystemFailure("pipe", for_program, errno);
  return std::nullopt;
}

// Whether the child can close every descriptor above some number by
// itself, as glibc's closefrom action does it: by close_range (Linux 5.9
// and later), or where the kernel lacks that, by reading /proc/self/fd.
// With neither (an older kernel and no /proc: a chroot, a container or a
// build sandbox that mounts none) that action fails, and with it the
// start, as "No such file or directory". Asked at each start, by two calls
// at most: a close of a range that holds no descriptor, and an open.
bool ChildCanCloseFrom() {
  if (syscall(SYS_close_range, ~0U, ~0U, 0) == 0) return true;
  int fd = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Where the child cannot (see ChildCanCloseFrom), each descriptor from
// |from| up that is open here without close-on-exec (one the caller left
// us) is closed in the child by an action of its own. Without /proc nothing
// lists them, so every number below the limit on open descriptors is
// asked: poll() tells of a thousand at once which are open (the others
// come back POLLNVAL), where a fcntl() for each number would cost some
// 100 ms at a limit of 65536. The limit is taken as at most 65536: a
// descriptor above that (a million is a common limit in containers) would
// go to the child.
void CloseInheritedFrom(int from, SpawnActions* actions) {
  if (ChildCanCloseFrom()) {
    actions->CloseFrom(from);
    return;
  }
  constexpr long kMostAsked = 65536;
  long limit = sysconf(_SC_OPEN_MAX);
  if (limit < 0 || limit > kMostAsked) limit = kMostAsked;
  struct pollfd batch[1024];
  for (long base = from; base < limit; base += static_cast<long>(std::size(batch))) {
    nfds_t count = 0;
    for (long fd = base; fd < limit && count < std::size(batch); ++fd)
      batch[count++] = {static_cast<int>(fd), 0, 0};
    // Should poll fail, each one of the batch is asked by fcntl().
    bool told = poll(batch, count, 0) >= 0;
    for (nfds_t i = 0; i < count; ++i) {
      if (told && (batch[i].revents & POLLNVAL)) continue;
      int flags = fcntl(batch[i].fd, F_GETFD);
      if (flags >= 0 && !(flags & FD_CLOEXEC)) actions->Close(batch[i].fd);
    }
  }
}

int MillisUntil(Subprocess::Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Subprocess::Clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
}

}  // namespace

std::string DescribeKilled(const std::string& program, int sig) {
  return program + ": killed by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
}

Subprocess::~Subprocess() {
  if (running()) Stop(SIGTERM);
}

MaybeFailure Subprocess::Start(const std::string& name, const std::vector<std::string>& args,
                               Errors errors) {
  if (Tracing()) started_ = Clock::now();
  MaybeFailure failure = Spawn(name, args, errors);
  if (Tracing()) TraceStart(name, args, errors, failure);
  return failure;
}

MaybeFailure Subprocess::Spawn(const std::string& name, const std::vector<std::string>& args,
                               Errors errors) {
  if (MaybeFailure failure = FindProgram(name, getenv("PATH"), &program_)) return failure;
  sigset_t mask;
  if (MaybeFailure failure = SignalCatcher::MaskForChildren(&mask)) return failure;
  errors_.Close();  // an earlier child's, if this one is started again
  UniqueFd to_us, errors_to_us;
  if (MaybeFailure failure = OpenPipe(program_, &output_, &to_us)) return failure;
  if (errors == Errors::kApart) {
    if (MaybeFailure failure = OpenPipe(program_, &errors_, &errors_to_us)) {
      output_.Close();
      return failure;
    }
  }

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  SpawnActions actions;
  actions.Open(STDIN_FILENO, "/dev/null", O_RDONLY);
  actions.Dup(to_us.get(), STDOUT_FILENO);
  switch (errors) {
    case Errors::kWithOutput: actions.Dup(to_us.get(), STDERR_FILENO); break;
    case Errors::kDiscarded: actions.Open(STDERR_FILENO, "/dev/null", O_WRONLY); break;
    case Errors::kApart: actions.Dup(errors_to_us.get(), STDERR_FILENO); break;
  }
  // Descriptors the caller left open without close-on-exec are not the child's.
  CloseInheritedFrom(STDERR_FILENO + 1, &actions);
  if (actions.error()) return SystemFailure("posix_spawn_file_actions", program_, actions.error());
  SpawnAttributes attributes;
  attributes.SetMask(mask);
  if (attributes.error()) return SystemFailure("posix_spawnattr", program_, attributes.error());

  if (pidfd_refused && ChildSignalBlocked()) return CannotTellTheEnd(program_);
  if (MaybeFailure failure = ChildSignalGuard::Acquire()) return failure;
  exit_notice_ = ExitNotice::kPidfd;
  pid_t pid;
  int error =
      posix_spawn(&pid, program_.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  if (error != 0) {
    ChildSignalGuard::Release();
    output_.Close();
    errors_.Close();
    return SystemFailure("fork/exec", program_, error);
  }
  pid_ = pid;
  to_us.Close();
  errors_to_us.Close();
  // The child is ours until reaped, so its pid cannot be taken by another
  // process before this.
  if (!pidfd_refused) {
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
      exit_ = UniqueFd(pidfd);
      return std::nullopt;
    }
    int open_error = errno;
    // ENOSYS: a kernel older than 5.3; EPERM: a sandbox that forbids it.
    if (open_error != ENOSYS && open_error != EPERM) {
      Stop(SIGKILL);
      return SystemFailure("pidfd_open", program_, open_error);
    }
    pidfd_refused = true;
  }
  if (MaybeFailure failure = WaitByChildSignal()) {
    Stop(SIGKILL);
    return failure;
  }
  return std::nullopt;
}

MaybeFailure Subprocess::WaitByChildSignal() {
  if (ChildSignalBlocked()) return CannotTellTheEnd(program_);
  int slot = 0;
  while (slot < kMostNotified && notified_fds[slot] != 0) ++slot;
  if (slot == kMostNotified)
    return Failure{"waitpid " + program_ + ": too many children waited for by SIGCHLD"};
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return SystemFailure("pipe", program_, errno);
  exit_ = UniqueFd(fds[0]);
  wake_ = UniqueFd(fds[1]);
  notified_fds[slot] = fds[1] + 1;
  wake_slot_ = slot;
  exit_notice_ = ExitNotice::kChildSignal;
  if (MaybeFailure failure = ChildSignalGuard::Notify()) return failure;
  // The child may have ended before the handler was there: the first look
  // is on us.
  const char byte = 0;
  if (write(fds[1], &byte, 1) != 1) return SystemFailure("write", "SIGCHLD pipe", errno);
  return std::nullopt;
}

MaybeFailure Subprocess::ReadAvailable(std::string* output, size_t limit) {
  return ReadPipe(&output_, "read output of", output, limit);
}

MaybeFailure Subprocess::ReadAvailableErrors(std::string* errors, size_t limit) {
  return ReadPipe(&errors_, "read standard error of", errors, limit);
}

MaybeFailure Subprocess::ReadPipe(UniqueFd* pipe, const char* what, std::string* into,
                                  size_t limit) {
  char chunk[65536];
  size_t taken = 0;
  while (pipe->valid()) {
    size_t want = sizeof chunk;
    if (limit != 0) want = std::min(want, limit - taken);
    ssize_t n = read(pipe->get(), chunk, want);
    if (n > 0) {
      into->append(chunk, static_cast<size_t>(n));
      taken += static_cast<size_t>(n);
      if (limit != 0 && taken >= limit) return std::nullopt;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return std::nullopt;
    int error = n < 0 ? errno : 0;
    pipe->Close();
    if (error) return SystemFailure(what, program_, error);
  }
  return std::nullopt;
}

void Subprocess::TraceStart(const std::string& name, const std::vector<std::string>& args,
                            Errors errors, const MaybeFailure& failure) const {
  TraceLine line;
  line << "run " << Quoted{program_.empty() ? name : program_} << " " << TraceQuoteList(args);
  if (errors == Errors::kDiscarded) line << " 2>/dev/null";
  if (failure) {
    line << ": not started: " << Quoted{failure->text};
  } else {
    line << ": pid " << pid_
         << (exit_notice_ == ExitNotice::kPidfd ? ", end told by pidfd" : ", end told by SIGCHLD");
  }
}

void Subprocess::TraceEnd(std::string_view how, int code, std::string_view more) const {
  auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_);
  TraceLine line;
  line << "pid " << pid_ << " " << Quoted{program_} << ": " << how;
  if (code >= 0) line << code;
  line << more << " after " << TraceMilliseconds(took.count());
}

void Subprocess::Reaped() {
  pid_ = -1;
  // Out of the handler's table before the descriptor can be reused.
  if (wake_slot_ >= 0) notified_fds[wake_slot_] = 0;
  wake_slot_ = -1;
  wake_.Close();
  exit_.Close();
  ChildSignalGuard::Release();
}

MaybeFailure Subprocess::Reap(bool block, bool* reaped) {
  *reaped = !running();
  if (*reaped) return std::nullopt;
  if (exit_notice_ == ExitNotice::kChildSignal) {
    // Emptied first: a SIGCHLD from now on is news again, so an end that
    // comes after the look below still wakes the next poll.
    char bytes[64];
    for (;;) {
      ssize_t n = read(exit_.get(), bytes, sizeof bytes);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // EAGAIN: empty
    }
  }
  for (;;) {
    int status;
    pid_t got = waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (got == 0) return std::nullopt;
    if (got < 0 && errno == EINTR) continue;
    *reaped = true;
    if (got < 0) {
      // Nothing left to wait for, and no way to know how it ended.
      int error = errno;
      if (Tracing()) TraceEnd("not waited for: ", -1, strerror(error));
      Reaped();
      end_ = {};
      return Failure{"waitpid " + program_ + ": " + strerror(error) + ": cannot tell how it ended"};
    }
    end_ =
        WIFEXITED(status) ? ChildEnd{true, WEXITSTATUS(status)} : ChildEnd{false, WTERMSIG(status)};
    if (Tracing()) TraceEnd(end_.exited ? "exited " : "killed by signal ", end_.code);
    Reaped();
    return std::nullopt;
  }
}

MaybeFailure Subprocess::Wait(std::optional<Clock::time_point> deadline, std::string* output,
                              bool* ended, std::string* errors) {
  *ended = false;
  std::string dropped;
  if (!errors) errors = &dropped;
  MaybeFailure read_failure;
  auto note = [&read_failure](MaybeFailure failure) {
    if (failure && !read_failure) read_failure = std::move(failure);
  };
  while (running()) {
    // The exit first; a pipe already at its end is left out.
    struct pollfd fds[3] = {{exit_.get(), POLLIN, 0}};
    UniqueFd* pipes[3] = {nullptr};
    nfds_t count = 1;
    for (UniqueFd* pipe : {&output_, &errors_}) {
      if (!pipe->valid()) continue;
      fds[count] = {pipe->get(), POLLIN, 0};
      pipes[count++] = pipe;
    }
    int timeout = deadline ? MillisUntil(*deadline) : -1;
    int ready = poll(fds, count, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return SystemFailure("poll", program_, errno);
    }
    if (ready == 0) return read_failure;  // the deadline came first
    for (nfds_t i = 1; i < count; ++i) {
      if (!fds[i].revents) continue;
      note(pipes[i] == &output_ ? ReadAvailable(output) : ReadAvailableErrors(errors));
    }
    if (fds[0].revents) {
      bool reaped;
      if (MaybeFailure failure = Reap(false, &reaped)) return failure;
    }
  }
  note(ReadLeftOver(output));
  note(ReadLeftOverErrors(errors));
  *ended = true;
  return read_failure;
}

MaybeFailure Subprocess::ReadLeftOver(std::string* output) {
  return ReadPipeLeftOver(&output_, "read output of", output);
}

MaybeFailure Subprocess::ReadLeftOverErrors(std::string* errors) {
  return ReadPipeLeftOver(&errors_, "read standard error of", errors);
}

MaybeFailure Subprocess::ReadPipeLeftOver(UniqueFd* pipe, const char* what, std::string* into) {
  if (!pipe->valid()) return std::nullopt;
  int capacity = fcntl(pipe->get(), F_GETPIPE_SZ);
  MaybeFailure failure =
      ReadPipe(pipe, what, into, capacity > 0 ? static_cast<size_t>(capacity) : 65536);
  pipe->Close();
  return failure;
}

void Subprocess::Signal(int sig) {
  // It cannot have gone unnoticed: its pid stays ours until it is reaped.
  if (running()) (void)kill(pid_, sig);
}

void Subprocess::Stop(int sig) {
  if (!running()) return;
  if (Tracing())
    TraceLine() << "pid " << pid_ << " " << Quoted{program_} << ": ended by us with signal " << sig;
  Signal(sig);
  bool reaped;
  // Ending it anyway: a failure here has nobody left to tell.
  (void)Reap(true, &reaped);
}
