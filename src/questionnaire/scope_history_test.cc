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

using Scopes = std::vector<std::string>;

TEST(ScopeScan, AsksGitAsEveryVersionTakesIt) {
  EXPECT_EQ(ScopeHistoryArgs(), kLog);
  FakeGitRunner git;
  git.Expect(kLog, Exits(0));
  ScopeScan scan(git);
  scan.Start();
  ASSERT_EQ(git.runs().size(), 1u);
  EXPECT_EQ(git.last().errors, Subprocess::Errors::kDiscarded);  // nothing is ever printed
}

// The scopes are offered as git writes its headers, a header cut in two
// by a read taken only once it is whole.
TEST(ScopeScan, ScopesComeAsGitWritesThem) {
  FakeGitRunner git;
  git.Expect(kLog, StillRunning("fix(ui): a\nfeat(co"));
  ScopeScan scan(git);
  scan.Start();
  EXPECT_TRUE(scan.coming());
  scan.Take();
  EXPECT_EQ(scan.candidates(), Scopes{"ui"});
  git.last().Give("re): b\nMerge x\nfix(ui): c\n");
  scan.Take();
  EXPECT_EQ(scan.candidates(), (Scopes{"ui", "core"}));
  EXPECT_FALSE(scan.finished());
  // The last header needs no line feed.
  git.last().Give("docs(界面): z");
  git.last().Exit(0);
  scan.Take();
  EXPECT_EQ(scan.candidates(), (Scopes{"ui", "core", "界面"}));
  EXPECT_TRUE(scan.finished());
  EXPECT_FALSE(scan.coming());
  // All there are: it is not asked again.
  scan.Start();
  EXPECT_EQ(git.runs().size(), 1u);
  EXPECT_TRUE(git.unexpected().empty());
}

// Stopped as too slow, git is asked again at the next Start, and what came
// before stays, each scope once.
TEST(ScopeScan, StoppedAndAskedAgain) {
  FakeGitRunner git;
  git.Expect(kLog, StillRunning("fix(ui): a\nfix(co"));
  git.Expect(kLog, Exits(0, "fix(ui): a\nfix(core): b\n"));
  ScopeScan scan(git);
  scan.Start();
  scan.Take();
  scan.Stop();
  EXPECT_EQ(git.runs()[0]->stopped_by, SIGKILL);
  EXPECT_TRUE(git.runs()[0]->owner_gone);  // reaped, not left behind
  EXPECT_FALSE(scan.coming());
  EXPECT_FALSE(scan.finished());  // git never said its last
  EXPECT_EQ(scan.candidates(), Scopes{"ui"});
  scan.Start();
  ASSERT_EQ(git.runs().size(), 2u);
  scan.Take();
  EXPECT_EQ(scan.candidates(), (Scopes{"ui", "core"}));
  EXPECT_TRUE(scan.finished());
}

// None, for good, only where git said so; a git killed by someone else
// said nothing, and is asked again.
TEST(ScopeScan, WhatAFailingGitLeaves) {
  struct {
    const char* what;
    FakeGitReply reply;
    Scopes scopes;
    bool finished;
  } cases[] = {
      {"an empty repository",
       Exits(128, "", "fatal: your current branch has no commits\n"),
       {},
       true},
      {"failing after whole headers", Exits(1, "fix(ui): a\nfix(cut"), {"ui"}, true},
      {"no git", CannotStart("git: not found in PATH"), {}, true},
      {"killed", {"fix(ui): a\n", "", ChildEnd{false, 9}, std::nullopt}, {"ui"}, false},
  };
  for (const auto& c : cases) {
    FakeGitRunner git;
    git.Expect(kLog, c.reply);
    ScopeScan scan(git);
    scan.Start();
    scan.Take();
    EXPECT_EQ(scan.candidates(), c.scopes) << c.what;
    EXPECT_EQ(scan.finished(), c.finished) << c.what;
    EXPECT_FALSE(scan.coming()) << c.what;
    EXPECT_TRUE(git.unexpected().empty()) << c.what;
  }
}

}  // namespace
