#pragma once

#include <poll.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "base/git_runner.h"
#include "base/subprocess.h"
#include "commit/git_query.h"

// What git says of the repository a commit would go into, asked at a
// terminal before any answer is taken, so that a commit that cannot happen
// is refused before anything is typed for it.
struct RepositoryCheck {
  // 0: a commit can be made here (as far as can be told before it is
  // tried). Otherwise the status the run ends with: git's own (128 outside a
  // work tree, to amend with no commit yet, with unmerged paths ...), or 1
  // when git could not be started or was killed.
  int status = 0;
  // What to show for a refusal, with its line feed: git's own message, or
  // ours when git did not run to its end.
  std::string said;
  // The repository's git directory, absolute (a worktree's or a
  // submodule's own); empty if git's answer could not be read for certain.
  std::string git_dir;
  // Refused because there is no work tree, in the words of a git that
  // did not say so itself (before 2.25, `--show-toplevel` prints nothing
  // there): CheckRepository then asks git for its own words.
  bool no_work_tree = false;
  // A merge is being concluded (MERGE_HEAD): its commit may change nothing
  // in the index, and git makes it all the same.
  bool merging = false;
};

// git's arguments: `rev-parse --git-dir --show-toplevel
// --is-bare-repository`, and for |amend| `--verify -q HEAD` after them.
// --show-toplevel gives git commit's own refusals (not a repository; from
// git 2.25 on, a bare repository or the inside of .git, which have no work
// tree), GIT_DIR and GIT_WORK_TREE taken as git takes them; the bare flag,
// one line whatever the version, ends the work tree's place.
std::vector<std::string> RepositoryCheckArgs(bool amend);

// What git's answer to RepositoryCheckArgs(|amend|) says: its exit |status|,
// its standard output |out| and standard error |err| read apart, the
// git directory made absolute against |cwd| (the directory git ran in).
// git's standard error is shown only when it refuses; a trace or a warning
// on it changes nothing.
RepositoryCheck ReadRepositoryAnswer(bool amend, int status, std::string_view out,
                                     std::string_view err, std::string_view cwd);

// What the git directory holds that decides whether git commit can run,
// read without git.
struct GitDirectoryState {
  bool merge_head = false;        // MERGE_HEAD: a merge to conclude
  bool cherry_pick_head = false;  // CHERRY_PICK_HEAD: a cherry-pick to conclude
  // A merge, cherry-pick, revert or rebase under way, or a merge that left
  // conflicts (AUTO_MERGE): where unmerged paths come from (so only then is
  // git asked for them; see FinishRepositoryCheck).
  bool conflicts_possible = false;
  int write_error = 0;  // errno of access(W_OK) on the directory; 0: writable
};
GitDirectoryState ReadGitDirectoryState(const std::string& git_dir);

// The refusals that come from the git directory's state, in the order git
// commit comes to them, applied to |check| (a check that has refused
// already stays as it is). |unmerged| is `git ls-files -u`'s output, empty
// when there are none or git was not asked.
void JudgeGitDirectory(bool amend, const GitDirectoryState& state, std::string_view unmerged,
                       RepositoryCheck* check);

// After a check that git's answer allowed: the git directory's state, and
// only when a merge, cherry-pick, revert or rebase is under way, a second
// git for the unmerged paths (`git ls-files -u`, which reads the whole
// index: with no such operation under way there are none in practice).
void FinishRepositoryCheck(bool amend, RepositoryCheck* check, GitRunner& git = SystemGit());

// What git's run for the check means: |failure| if it could not be started,
// waited for or read (|program| is how it was found), else how it ended
// (|end|) with what it wrote (|out|, |err|), read as ReadRepositoryAnswer
// reads it, against the directory the run is in.
RepositoryCheck RepositoryVerdict(bool amend, const MaybeFailure& failure,
                                  const std::string& program, const ChildEnd& end,
                                  std::string_view out, std::string_view err);

// What is left to ask once git's answer has allowed a commit, or has
// refused for want of a work tree: the git directory's state and the
// unmerged paths (FinishRepositoryCheck), or git's own words for the
// missing work tree (a second, short git: they differ by version).
void CompleteRepositoryCheck(bool amend, RepositoryCheck* check, GitRunner& git = SystemGit());

// The check, asked beside something else that waits (the first prompt):
// git is started, what it gives and its end are waited on by the caller's
// poll() with the rest, and its answer is taken in as it comes. git is
// found and run as for the commit.
class RepositoryQuestion {
 public:
  explicit RepositoryQuestion(bool amend, GitRunner& git = SystemGit())
      : amend_(amend), runner_(git) {}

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
  GitRunner& runner_;
  std::unique_ptr<GitProcess> git_;  // once started
  std::string output_, errors_;
  MaybeFailure read_failure_;
  bool answered_ = false;
  RepositoryCheck answer_;
};

// The check asked and waited for: RepositoryQuestion started and waited
// for, then completed. With |head_message|, HEAD's message is read as well,
// by a second git started beside the first (an amendment offers it again),
// and set only if a commit can be made here.
RepositoryCheck CheckRepository(bool amend, std::optional<HeadText>* head_message = nullptr,
                                GitRunner& git = SystemGit());

// What git commit --amend says when there is nothing to amend.
inline constexpr std::string_view kNothingToAmend = "fatal: You have nothing to amend.\n";
// What git commit says where there is no work tree, from git 2.25 on.
inline constexpr std::string_view kNoWorkTree =
    "fatal: this operation must be run in a work tree\n";
// What git commit (2.39) says with unmerged paths, after a line for each.
inline constexpr std::string_view kUnmergedPaths =
    "error: Committing is not possible because you have unmerged files.\n"
    "hint: Fix them up in the work tree, and then use 'git add/rm <file>'\n"
    "hint: as appropriate to mark resolution and make a commit.\n"
    "fatal: Exiting because of an unresolved conflict.\n";
inline constexpr std::string_view kAmendInMerge =
    "fatal: You are in the middle of a merge -- cannot amend.\n";
inline constexpr std::string_view kAmendInCherryPick =
    "fatal: You are in the middle of a cherry-pick -- cannot amend.\n";
