#pragma once

#include <optional>
#include <string>
#include <string_view>

// What git says of the repository a commit would go into, asked before the
// first question at a terminal, so that a commit that cannot happen is
// refused before anything is typed for it.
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

// Asks git once: `git rev-parse --show-toplevel --absolute-git-dir`, and for
// |amend| `--verify -q HEAD` after it. --show-toplevel gives git commit's own
// refusals (not a repository; a bare repository or the inside of .git, which
// have no work tree), GIT_DIR and GIT_WORK_TREE taken as git takes them.
// git is found and run as for the commit. With |head_message|, HEAD's
// message is read as well, by a second git started beside the first (an
// amendment offers it again), and set only if a commit can be made here.
RepositoryCheck CheckRepository(bool amend, std::optional<std::string>* head_message = nullptr);

// What git commit --amend says when there is nothing to amend.
inline constexpr std::string_view kNothingToAmend = "fatal: You have nothing to amend.\n";
