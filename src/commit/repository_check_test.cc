#include "commit/repository_check.h"

#include <gtest/gtest.h>

namespace {

constexpr ChildEnd kExited0{true, 0};

TEST(RepositoryVerdict, WhatGitsAnswerMeans) {
  struct Case {
    const char* what;
    bool amend;
    ChildEnd end;
    std::string_view output;
    int status;
    std::string said;
    std::string git_dir;
  };
  const Case cases[] = {
      {"a work tree", false, kExited0, "/w\n/w/.git\n", 0, "", "/w/.git"},
      {"to amend, HEAD named", true, kExited0, "/w\n/w/.git\n1234abcd\n", 0, "", "/w/.git"},
      {"a worktree's own git directory", false, kExited0, "/x\n/w/.git/worktrees/x\n", 0, "",
       "/w/.git/worktrees/x"},
      // Outside a work tree, git's own words and status, trimmed, one line
      // feed after them.
      {"not a repository",
       false,
       {true, 128},
       "fatal: not a git repository (or any of the parent directories): .git\n\n",
       128,
       "fatal: not a git repository (or any of the parent directories): .git\n",
       ""},
      {"a status and nothing said", false, {true, 3}, "  \n", 3, "", ""},
      // --verify -q with no HEAD: status 1 after the two paths.
      {"to amend with no commit yet",
       true,
       {true, 1},
       "/w\n/w/.git\n",
       128,
       std::string(kNothingToAmend),
       ""},
      {"status 1 not after both paths",
       true,
       {true, 1},
       "error: something\n",
       1,
       "error: something\n",
       ""},
      // A path with a line feed in it makes more lines: no git directory
      // is taken from them, but the commit may go on.
      {"a line feed in the work tree's path", false, kExited0, "/w\nx\n/w\nx/.git\n", 0, "", ""},
      {"a relative git directory", false, kExited0, "/w\n.git\n", 0, "", ""},
      {"killed", false, {false, 9}, "/w\n", 1, "git: killed by signal 9 (Killed)\n", ""},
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
