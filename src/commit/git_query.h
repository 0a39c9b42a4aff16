#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/subprocess.h"

// Runs `git ARGS...` to read something from the repository and returns what
// it printed on standard output, or nothing if git could not be found (on
// PATH, as for the commit) or started, or did not exit with status 0. git's
// standard input is the null device and its standard error is dropped: the
// caller decides what a missing answer means.
std::optional<std::string> GitOutput(const std::vector<std::string>& args);

// The same in two steps, so that reads that do not depend on each other run
// side by side: start them all, then take each answer.
class GitRead {
 public:
  // Starts `git ARGS...`; a git that cannot be started answers nothing.
  void Start(const std::vector<std::string>& args);
  // Waits for git to end; what GitOutput would have returned.
  std::optional<std::string> Answer();

 private:
  Subprocess git_;
  bool started_ = false;
};

// What git's configuration says of its cleanup of a message: commit.cleanup,
// core.commentChar and core.commentString, from one `git config -z
// --get-regexp`, in the order git reads them (see CleanupRulesFromGitConfig).
std::optional<std::string> GitCleanupConfig();

// The message of a commit object as `git cat-file commit` prints it: what
// follows its first blank line (empty if there is none).
std::string_view MessageOfCommitObject(std::string_view commit_object);

// HEAD's message, from `git cat-file commit HEAD`; nothing if there is no
// HEAD (or no repository, or no git).
std::optional<std::string> HeadMessage();
// The same in two steps (see GitRead): the read started, then its answer.
void StartHeadMessage(GitRead* read);
std::optional<std::string> HeadMessageOf(GitRead* read);

// HEAD's commit id, from `git rev-parse -q --verify HEAD`; nothing if there
// is no commit yet (or no repository, or no git). Read before and after a
// commit, it tells whether the commit was made, whatever git's status says.
std::optional<std::string> HeadCommitId();
