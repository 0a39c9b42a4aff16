#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "base/git_runner.h"
#include "base/output.h"

// How one commit went.
struct CommitOutcome {
  // git's exit status, if git ran and exited. Its own output, shown as it
  // came, has told the user what a non-zero status means.
  std::optional<int> git_status;
  // What went wrong, in the order it happened: the file could not be made
  // or written, git could not be found or started or was ended by a signal,
  // the file could not be removed afterwards. None is ever dropped.
  std::vector<Failure> failures;
  // git's output could not all be read (a read error on its pipe, noticed
  // only after git has been waited for). Said at the end, with the output's
  // own write failures, on standard error.
  std::optional<Failure> output_failure;
  // SIGINT, SIGTERM, SIGHUP or SIGQUIT, if one arrived while the commit ran.
  // It was passed on to git and git has ended; once the failures are shown,
  // the process must end by this signal.
  int signal = 0;
};

// Commits |message| with git: writes it into a new file "git_commit_N" in the
// temporary directory, runs `git commit [--amend] [-S] -F FILE`, shows git's
// output on |out| while git runs (white space at both ends of the whole
// output dropped, then one line feed; of very long output the head and the
// tail, see OutputRelay), and removes the file once git has ended. A write
// to |out| that fails is noted there, not here.
CommitOutcome GitCommit(std::string_view message, bool amend, bool sign,
                        Output& out = standardOutput, GitRunner& git = SystemGit());
