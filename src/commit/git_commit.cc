#include "commit/git_commit.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "base/program_lookup.h"
#include "base/signals.h"
#include "base/subprocess.h"
#include "base/unique_fd.h"
#include "base/white_space.h"
#include "base/write_all.h"
#include "commit/temp_file.h"

namespace {

// Writes the whole message into the file. A file-size limit would otherwise
// end the process by SIGXFSZ in the middle of the write; with the signal
// ignored for the write the limit comes back as an error to report.
MaybeFailure WriteMessage(const TempFile& file, std::string_view message) {
  struct sigaction ignore = {}, saved;
  ignore.sa_handler = SIG_IGN;
  if (sigaction(SIGXFSZ, &ignore, &saved) != 0) return SystemFailure("sigaction", "SIGXFSZ", errno);
  errno = 0;
  bool written = WriteAll(file.fd(), message);
  int error = errno;
  if (!written) {
    (void)sigaction(SIGXFSZ, &saved, nullptr);  // the write's failure is the one to tell
    return SystemFailure("write", file.path(), error);
  }
  if (sigaction(SIGXFSZ, &saved, nullptr) != 0) return SystemFailure("sigaction", "SIGXFSZ", errno);
  return std::nullopt;
}

// git's argument list, argument zero included:
// git commit [--amend] [-S] -F message_path.
std::vector<std::string> GitArgv(bool amend, bool sign, const std::string& message_path) {
  std::vector<std::string> argv = {"git", "commit"};
  if (amend) argv.push_back("--amend");
  if (sign) argv.push_back("-S");
  argv.push_back("-F");
  argv.push_back(message_path);
  return argv;
}

// git's output on its way to standard output, trimmed as it comes. Writes
// go out only when standard output can take them, so that waiting on a slow
// reader never stops signals from being passed on to git; while too much is
// waiting, git's pipe is left unread and git waits instead.
class LiveOutput {
 public:
  void Add(std::string_view bytes) {
    trimmer_.Feed(bytes, &waiting_);
    if (gone_) waiting_.clear();
  }
  bool WantsMore() const { return waiting_.size() < kMostWaiting; }
  bool HasWaiting() const { return !waiting_.empty(); }

  // Writes some of what waits; standard output said it can take it.
  void WriteSome() {
    // At most a page: a pipe that has room takes that much without blocking.
    ssize_t n = write(STDOUT_FILENO, waiting_.data(), std::min(waiting_.size(), size_t{4096}));
    if (n > 0) {
      waiting_.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      // The reader has gone: git is still waited for, its output dropped.
      gone_ = true;
      waiting_.clear();
    }
  }

  // git has ended. Returns what is still to be shown, with the line feed
  // that ends git's output. A git that was killed and said nothing leaves
  // nothing, not even the line feed.
  std::string Finish(bool exited) {
    trimmer_.Finish(&waiting_);
    if (exited || trimmer_.started()) waiting_ += '\n';
    if (gone_) waiting_.clear();
    return std::move(waiting_);
  }

 private:
  static constexpr size_t kMostWaiting = size_t{64} << 10;
  StreamTrimmer trimmer_;
  std::string waiting_;
  bool gone_ = false;
};

// Reads what git's pipe holds now, at most |limit| bytes (none: no limit).
// Returns false once the pipe has reached its end or failed.
bool ReadFromGit(int fd, LiveOutput* output, size_t limit = 0) {
  char chunk[65536];
  size_t taken = 0;
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) {
      output->Add(std::string_view(chunk, static_cast<size_t>(n)));
      taken += static_cast<size_t>(n);
      if (limit == 0 || taken >= limit) return true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
}

bool IsPassedOn(int sig) {
  return sig == SIGINT || sig == SIGTERM || sig == SIGHUP || sig == SIGQUIT;
}

// Runs git to its end. Its output is shown as it comes; signals that arrive
// meanwhile are passed on to it. Returns what of its output is still to be
// shown once git has ended.
MaybeFailure RunGit(const std::string& git, const std::vector<std::string>& argv,
                    SignalCatcher* signals, CommitOutcome* outcome, std::string* unshown) {
  int read_end, write_end;
  if (MaybeFailure failure = OpenPipe(git, &read_end, &write_end)) return failure;
  UniqueFd from_git(read_end), to_git(write_end);
  Child child;
  if (MaybeFailure failure =
          SpawnChild(git, argv, to_git.get(), true, signals->original_mask(), &child))
    return failure;
  to_git.Close();

  LiveOutput output;
  int status = 0;
  for (;;) {
    while (int sig = signals->Take()) {
      if (!IsPassedOn(sig)) continue;  // SIGCHLD: the Reap below will tell
      if (!outcome->signal) outcome->signal = sig;
      child.Signal(sig);
    }
    if (child.Reap(&status, false)) break;

    struct pollfd fds[2];
    nfds_t count = 0;
    int git_slot = -1, out_slot = -1;
    if (from_git.valid() && output.WantsMore()) {
      git_slot = static_cast<int>(count);
      fds[count++] = {from_git.get(), POLLIN, 0};
    }
    if (output.HasWaiting()) {
      out_slot = static_cast<int>(count);
      fds[count++] = {STDOUT_FILENO, POLLOUT, 0};
    }
    if (signals->Poll(fds, count, nullptr) < 0) {
      if (errno == EINTR) continue;
      // Child's owner still asks git to end and waits for it.
      return SystemFailure("poll", git, errno);
    }
    if (git_slot >= 0 && fds[git_slot].revents && !ReadFromGit(from_git.get(), &output))
      from_git.Close();
    if (out_slot >= 0 && fds[out_slot].revents) output.WriteSome();
  }

  // git has ended. What is in the pipe already is git's; a process that git
  // left behind may hold the pipe open for ever, so nothing more is waited
  // for, and no more is taken than the pipe holds.
  if (from_git.valid()) {
    int capacity = fcntl(from_git.get(), F_GETPIPE_SZ);
    ReadFromGit(from_git.get(), &output, capacity > 0 ? static_cast<size_t>(capacity) : 65536);
    from_git.Close();
  }
  *unshown = output.Finish(WIFEXITED(status));
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    return Failure{git + ": killed by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")"};
  }
  outcome->git_status = WEXITSTATUS(status);
  return std::nullopt;
}

}  // namespace

CommitOutcome GitCommit(std::string_view message, bool amend, bool sign) {
  CommitOutcome outcome;
  // From before the file exists until it is gone, the signals that end a
  // run are held: they are only let in, and recorded, while git is waited
  // for. So none can end the process with the file still on disk.
  SignalCatcher signals;
  MaybeFailure failure = signals.Catch({SIGINT, SIGTERM, SIGHUP, SIGQUIT});
  if (!failure) failure = signals.CatchAlways(SIGCHLD);
  if (!failure) failure = signals.Hold(SIGPIPE);
  if (failure) {
    outcome.failures.push_back(std::move(*failure));
    return outcome;
  }

  TempFile file;
  if (MaybeFailure created = CreateTempFile(TempDir(), "git_commit_", RandomName, &file)) {
    outcome.failures.push_back(std::move(*created));
    return outcome;
  }
  std::string unshown;
  failure = WriteMessage(file, message);
  std::string git;
  if (!failure) failure = FindProgram("git", getenv("PATH"), &git);
  if (!failure) {
    // A signal that came while the message was written: git is not started.
    signals.TakeDelivery();
    while (int sig = signals.Take()) {
      if (IsPassedOn(sig) && !outcome.signal) outcome.signal = sig;
    }
    if (!outcome.signal)
      failure = RunGit(git, GitArgv(amend, sign, file.path()), &signals, &outcome, &unshown);
  }
  if (failure) outcome.failures.push_back(std::move(*failure));
  // git has ended, so the file goes before the rest of its output: a reader
  // that is slow to take it must not keep the file on disk.
  if (MaybeFailure removed = file.Remove()) outcome.failures.push_back(std::move(*removed));
  (void)WriteAll(STDOUT_FILENO, unshown);

  signals.TakeDelivery();
  while (int sig = signals.Take()) {
    if (IsPassedOn(sig) && !outcome.signal) outcome.signal = sig;
  }
  if (MaybeFailure released = signals.Release()) outcome.failures.push_back(std::move(*released));
  return outcome;
}
