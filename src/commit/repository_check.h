#pragma once

#include <poll.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "base/subprocess.h"

// What git says of the repository a commit would go into, asked at a
// terminal before any answer is taken, so that a commit that cannot happen
// is refused before anything is typed for it.
struct RepositoryCheck {
  // 0: a commit can be made here (as far as git can tell before it is
  // tried). Otherwise the status the run ends with: git's own (128 outside a
  // work tree, or to amend with no commit yet), or 1 when git could not be
  // started or was killed.
  int status = 0;
  // What to show for a refusal, with its line feed: git's own message, or
  // ours when git did not run to its end.
  std::string said;
  // The repository's git directory, absolute (a worktree's or a
  // submodule's own); empty if git's answer could not be read for certain.
  std::string git_dir;
};

// git's arguments for the check: `rev-parse --show-toplevel
// --absolute-git-dir`, and for |amend| `--verify -q HEAD` after them.
// --show-toplevel gives git commit's own refusals (not a repository; a bare
// repository or the inside of .git, which have no work tree), GIT_DIR and
// GIT_WORK_TREE taken as git takes them.
std::vector<std::string> RepositoryCheckArgs(bool amend);

// What git's answer to those arguments means: |output| is its standard
// output and error together, |end| how it ended; |failure| if it could not
// be started, waited for or read (|program| is how it was found).
RepositoryCheck RepositoryVerdict(bool amend, const MaybeFailure& failure,
                                  const std::string& program, const ChildEnd& end,
                                  std::string_view output);

// The check, asked beside something else that waits (the first prompt):
// git is started, what it gives and its end are waited on by the caller's
// poll() with the rest, and its answer is taken in as it comes. git is
// found and run as for the commit.
class RepositoryQuestion {
 public:
  explicit RepositoryQuestion(bool amend) : amend_(amend) {}

  // Starts git. A git that cannot be started has answered already: the
  // failure is the answer (status 1).
  void Start();
  // What to wait on until git has answered, each for POLLIN.
  void AddWaits(std::vector<struct pollfd>* fds) const;
  // Takes in what git has given by now, without waiting. True once it has
  // answered.
  bool Take();
  // Waits for git's answer, as long as that takes.
  const RepositoryCheck& Wait();

  bool answered() const { return answered_; }
  const RepositoryCheck& answer() const { return answer_; }

 private:
  void Answer(const MaybeFailure& failure);

  bool amend_;
  Subprocess git_;
  std::string output_;
  MaybeFailure read_failure_;
  bool answered_ = false;
  RepositoryCheck answer_;
};

// The check asked and waited for: RepositoryQuestion started and waited for.
// With |head_message|, HEAD's message is read as well, by a second git
// started beside the first (an amendment offers it again), and set only if
// a commit can be made here.
RepositoryCheck CheckRepository(bool amend, std::optional<std::string>* head_message = nullptr);

// What git commit --amend says when there is nothing to amend.
inline constexpr std::string_view kNothingToAmend = "fatal: You have nothing to amend.\n";
