#include "commit/repository_check.h"

#include <gtest/gtest.h>

namespace {

constexpr ChildEnd kExited0{true, 0};

TEST(RepositoryVerdict, WhatGitsAnswerMeans) {
  // What git gave, then what that means: the status, what is said, the
  // git directory.
  struct Case {
    const char* what;
    std::string output;
    std::string said;
    std::string git_dir;
    ChildEnd end;
    int status;
    bool amend;
  };
  const std::string not_a_repository =
      "fatal: not a git repository (or any of the parent directories): .git\n";
  const Case cases[] = {
      {"a work tree", "/w\n/w/.git\n", "", "/w/.git", kExited0, 0, false},
      {"to amend, HEAD named", "/w\n/w/.git\n1234abcd\n", "", "/w/.git", kExited0, 0, true},
      {"a worktree's own git directory", "/x\n/w/.git/worktrees/x\n", "", "/w/.git/worktrees/x",
       kExited0, 0, false},
      // Outside a work tree, git's own words and status, trimmed, one line
      // feed after them.
      {"not a repository", not_a_repository + "\n", not_a_repository, "", {true, 128}, 128, false},
      {"a status and nothing said", "  \n", "", "", {true, 3}, 3, false},
      // --verify -q with no HEAD: status 1 after the two paths.
      {"to amend with no commit yet",
       "/w\n/w/.git\n",
       std::string(kNothingToAmend),
       "",
       {true, 1},
       128,
       true},
      {"status 1 not after both paths",
       "error: something\n",
       "error: something\n",
       "",
       {true, 1},
       1,
       true},
      // A path with a line feed in it makes more lines: no git directory
      // is taken from them, but the commit may go on.
      {"a line feed in the work tree's path", "/w\nx\n/w\nx/.git\n", "", "", kExited0, 0, false},
      {"a relative git directory", "/w\n.git\n", "", "", kExited0, 0, false},
      {"killed", "/w\n", "git: killed by signal 9 (Killed)\n", "", {false, 9}, 1, false},
  };
  for (const Case& c : cases) {
    RepositoryCheck check = RepositoryVerdict(c.amend, std::nullopt, "git", c.end, c.output);
    EXPECT_EQ(check.status, c.status) << c.what;
    EXPECT_EQ(check.said, c.said) << c.what;
    EXPECT_EQ(check.git_dir, c.git_dir) << c.what;
  }
}

TEST(RepositoryVerdict, AFailureToRunGitIsOursWithStatus1) {
  RepositoryCheck check = RepositoryVerdict(false, Failure{"git: not found in PATH"}, "", {}, "");
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.said, "git: not found in PATH\n");
  EXPECT_EQ(check.git_dir, "");
}

TEST(RepositoryCheckArgs, AmendAsksForHeadToo) {
  EXPECT_EQ(RepositoryCheckArgs(false),
            (std::vector<std::string>{"rev-parse", "--show-toplevel", "--absolute-git-dir"}));
  EXPECT_EQ(RepositoryCheckArgs(true),
            (std::vector<std::string>{"rev-parse", "--show-toplevel", "--absolute-git-dir",
                                      "--verify", "-q", "HEAD"}));
}

}  // namespace
