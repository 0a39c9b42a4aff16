#include "questionnaire/scope_history.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "base/fake_git_runner_test_util.h"

namespace {

TEST(ScopeOfHeader, TakesTheScopeOfTheLayoutAndNothingElse) {
  struct {
    std::string header;
    std::optional<std::string> scope;
  } cases[] = {
      {"feat(parser): handle empty input", "parser"},
      {"fix(界面): 修复", "界面"},
      {"Chore(ci): x", "ci"},
      {"fix(a b): c", "a b"},
      {"fix(a(b)): c", "a(b)"},  // up to the first "):"
      {"fix(x):", "x"},
      // A breaking change's mark after the scope.
      {"chore(dep)!: drop the old API", "dep"},
      {"feat(界面)!: 新", "界面"},
      {"fix(a)!b): c", "a)!b"},  // "!" without its colon is part of the scope
      {"fix(a)!:(b): c", "a"},   // the first end of a scope counts
      {"fix(x)!!: two marks", std::nullopt},
      {"fix(x)! : space", std::nullopt},
      {"fix()!: empty", std::nullopt},
      {"refactor(x)(y): z", "x)(y"},
      {"fix(): empty", std::nullopt},
      {"fix( ): blank", std::nullopt},
      {"fix: no scope", std::nullopt},
      {"feat!(x): bang", std::nullopt},  // a name of letters only
      {"feat2(x): digit", std::nullopt},
      {"(x): no name", std::nullopt},
      {" feat(x): leading space", std::nullopt},
      {"feat(x) : space before the colon", std::nullopt},
      {"feat(x", std::nullopt},
      {"Merge branch 'main' of somewhere", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> scope = ScopeOfHeader(c.header);
    EXPECT_EQ(scope ? std::optional<std::string>(*scope) : std::nullopt, c.scope) << c.header;
  }
}

TEST(ScopesOf, DistinctMostRecentFirst) {
  EXPECT_EQ(ScopesOf("fix(ui): c\n"
                     "Merge branch x\n"
                     "feat(core): b\n"
                     "docs(ui): a\n"
                     "feat(界面): z\n"
                     "chore(core): y"),
            (std::vector<std::string>{"ui", "core", "界面"}));
  EXPECT_EQ(ScopesOf(""), std::vector<std::string>{});
  EXPECT_EQ(ScopesOf("\n\nnothing here\n"), std::vector<std::string>{});
}

// git's arguments, as every git since 1.8.3 takes them.
const std::vector<std::string> kLog = {
    "-c", "log.showSignature=false", "--no-pager", "log", "--no-color", "-n", "500", "--format=%s"};

TEST(RecentScopes, WhatGitSaysAndWhenItSaysNothing) {
  struct {
    const char* what;
    FakeGitReply reply;
    std::vector<std::string> scopes;
    int stopped_by;
  } cases[] = {
      {"headers", Exits(0, "fix(ui): a\nMerge x\nfeat(core): b\nfix(ui): c\n"), {"ui", "core"}, 0},
      {"an empty repository", Exits(128, "", "fatal: your current branch has no commits\n"), {}, 0},
      {"a git that fails after some output", Exits(1, "fix(ui): a\n"), {}, 0},
      {"no git", CannotStart("git: not found in PATH"), {}, 0},
      {"too slow", StillRunning("fix(ui): a\n"), {}, SIGKILL},
  };
  for (const auto& c : cases) {
    FakeGitRunner git;
    git.Expect(kLog, c.reply);
    EXPECT_EQ(RecentScopes(git), c.scopes) << c.what;
    EXPECT_TRUE(git.unexpected().empty()) << c.what;
    if (!git.runs().empty()) {
      EXPECT_EQ(git.last().stopped_by, c.stopped_by) << c.what;
    }
  }
}

}  // namespace
