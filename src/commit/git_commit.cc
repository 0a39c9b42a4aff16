#include "commit/git_commit.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "base/signals.h"
#include "base/unique_fd.h"
#include "base/write_all.h"
#include "commit/output_relay.h"
#include "commit/temp_file.h"

namespace {

// git's arguments after argument zero:
// commit [--amend] [-S] -F message_path.
std::vector<std::string> GitArgs(bool amend, bool sign, const std::string& message_path) {
  std::vector<std::string> argv = {"commit"};
  if (amend) argv.push_back("--amend");
  if (sign) argv.push_back("-S");
  argv.push_back("-F");
  argv.push_back(message_path);
  return argv;
}

// Writes some of what waits of git's output; standard output said it can
// take it. Writes go out only then, so that waiting on a slow reader never
// stops signals from being passed on to git.
void WriteSome(OutputRelay* relay, Output* out) {
  std::string_view ready = relay->Ready();
  // At most a page: a pipe that has room takes that much without blocking.
  ssize_t n = write(out->fd(), ready.data(), std::min(ready.size(), size_t{4096}));
  if (n > 0) {
    relay->Consume(static_cast<size_t>(n));
  } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
    // The reader has gone, or the output cannot be written: git is still
    // waited for, its output dropped, and a failure told at the end.
    out->NoteFailure(errno);
    relay->Drop();
  }
}

// Takes the signals recorded so far: the first of them is the one the run
// ends by, and each is passed on to git, if git runs.
void TakeSignals(SignalCatcher* signals, GitProcess* git, CommitOutcome* outcome) {
  signals->DeliverPending();
  while (int sig = signals->NextRecorded()) {
    if (!outcome->signal) outcome->signal = sig;
    if (git) git->Signal(sig);
  }
}

// Runs git to its end. Its output is shown as it comes; signals that arrive
// meanwhile are passed on to it. Returns what of its output is still to be
// shown once git has ended.
MaybeFailure RunGit(GitRunner& runner, const std::vector<std::string>& args, SignalCatcher* signals,
                    Output* out, CommitOutcome* outcome, std::string* unshown) {
  std::unique_ptr<GitProcess> started;
  if (MaybeFailure failure = runner.Start(args, Subprocess::Errors::kWithOutput, &started))
    return failure;
  GitProcess& git = *started;

  // At a terminal, nothing git or a hook prints may act on it.
  OutputRelay output(OutputRelay::Limits{}, isatty(out->fd()) == 1);
  std::string chunk;
  auto take_output = [&](bool git_has_ended) {
    chunk.clear();
    MaybeFailure failure =
        git_has_ended ? git.ReadLeftOver(&chunk) : git.ReadAvailable(&chunk, output.Room());
    output.Add(chunk);
    if (failure && !outcome->output_failure) outcome->output_failure = std::move(failure);
  };
  for (;;) {
    TakeSignals(signals, &git, outcome);
    bool ended;
    if (MaybeFailure failure = git.TryReap(&ended)) return failure;
    if (ended) break;

    struct pollfd fds[3] = {{git.exit_fd(), POLLIN, 0}};
    nfds_t count = 1;
    int git_slot = -1, out_slot = -1;
    // While too much waits for standard output, git's pipe is left unread
    // and git waits instead.
    if (git.output_fd() >= 0 && output.Room() > 0) {
      git_slot = static_cast<int>(count);
      fds[count++] = {git.output_fd(), POLLIN, 0};
    }
    if (!output.Ready().empty()) {
      out_slot = static_cast<int>(count);
      fds[count++] = {out->fd(), POLLOUT, 0};
    }
    if (signals->Poll(fds, count, nullptr) < 0) {
      if (errno == EINTR) continue;
      // git's owner still asks it to end and waits for it.
      return SystemFailure("poll", git.program(), errno);
    }
    if (git_slot >= 0 && fds[git_slot].revents) take_output(false);
    if (out_slot >= 0 && fds[out_slot].revents) WriteSome(&output, out);
  }

  // git has ended: what is in its pipe already is the rest of its output.
  take_output(true);
  *unshown = output.Finish(git.end().exited);
  if (!git.end().exited) return Failure{DescribeKilled(git.program(), git.end().code)};
  outcome->git_status = git.end().code;
  return std::nullopt;
}

}  // namespace

CommitOutcome GitCommit(std::string_view message, bool amend, bool sign, Output& out,
                        GitRunner& git) {
  CommitOutcome outcome;
  // From before the file exists until it is gone, the signals that end a
  // run are held: they are only let in, and recorded, while git is waited
  // for. So none can end the process with the file still on disk.
  SignalCatcher signals;
  MaybeFailure failure = signals.Catch({SIGINT, SIGTERM, SIGHUP, SIGQUIT});
  if (!failure) failure = signals.KeepBlocked(SIGPIPE);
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
  failure = WriteContent(file, message);
  if (!failure) {
    // A signal that came while the message was written: git is not started.
    TakeSignals(&signals, nullptr, &outcome);
    if (!outcome.signal)
      failure = RunGit(git, GitArgs(amend, sign, file.path()), &signals, &out, &outcome, &unshown);
  }
  if (failure) outcome.failures.push_back(std::move(*failure));
  // git has ended, so the file goes before the rest of its output: a reader
  // that is slow to take it must not keep the file on disk.
  if (MaybeFailure removed = file.Remove()) outcome.failures.push_back(std::move(*removed));
  out.Write(unshown);

  TakeSignals(&signals, nullptr, &outcome);
  if (MaybeFailure released = signals.Release()) outcome.failures.push_back(std::move(*released));
  return outcome;
}
