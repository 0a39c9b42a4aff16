/*
 * Tests for the commit-time repository check. They feed git's answers, as several git versions
 * print them, into ReadRepositoryAnswer and RepositoryVerdict, apply directory states to
 * JudgeGitDirectory, and read scratch git directories with ReadGitDirectoryState.
 * RepositoryQuestion and CheckRepository run against a FakeGitRunner: each expected argument list
 * gets a scripted reply, and unexpected() or unstarted() show runs that did not match the script.
 */
#include "commit/repository_check.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "base/fake_git_runner_test_util.h"
#include "base/scratch_dir_test_util.h"

namespace {

// A 40-digit object name line, as `rev-parse --verify -q HEAD` prints it. Its presence after the
// three answer lines is what tells that HEAD exists.
constexpr std::string_view kHash = "0123456789abcdef0123456789abcdef01234567\n";
// std::string's constructor from a string_view is explicit, so the string_view constants are
// wrapped in std::string to go into the std::string fields of the braced cases.
const std::string kTopFatal = std::string(kNoWorkTree);

// git's answers as git 1.8.3.1, 2.17.0, 2.25.0 and 2.39 gave them.
TEST(ReadRepositoryAnswer, ReadsEveryVersionsAnswer) {
  // |status| is git's exit status as fed in, and |want_status| is what the check should end with.
  // Every case reads against the directory "/c", so a printed ".git" becomes "/c/.git".
  struct Case {
    const char* what;
    std::string out, err;
    std::string want_said, want_git_dir;
    int status, want_status;
    bool amend, want_no_work_tree;
  } cases[] = {
      {"top of the work tree", ".git\n/w/r\nfalse\n", "", "", "/c/.git", 0, 0, false, false},
      {"a subdirectory", "/w/r/.git\n/w/r\nfalse\n", "", "", "/w/r/.git", 0, 0, false, false},
      {"GIT_DIR given relative", "../r/.git\n/w/r\nfalse\n", "", "", "/c/../r/.git", 0, 0, false,
       false},
      {"to amend, HEAD found", ".git\n/w/r\nfalse\n" + std::string(kHash), "", "", "/c/.git", 0, 0,
       true, false},
      {"to amend, no HEAD yet", ".git\n/w/r\nfalse\n", "", std::string(kNothingToAmend), "", 1, 128,
       true, false},
      // A trace on standard error is not the answer.
      {"with GIT_TRACE", ".git\n/w/r\nfalse\n", "trace: built-in: git rev-parse\n",
       std::string(kNothingToAmend), "", 1, 128, true, false},
      {"with GIT_TRACE, HEAD found", ".git\n/w/r\nfalse\n" + std::string(kHash),
       "12:00:00.000000 git.c:344 trace: built-in: git 'rev-parse'\n", "", "/c/.git", 0, 0, true,
       false},
      {"outside a repository (1.8.3)", "",
       "fatal: Not a git repository (or any of the parent directories): .git\n",
       "fatal: Not a git repository (or any of the parent directories): .git\n", "", 128, 128,
       false, false},
      {"outside a repository (2.39)", "",
       "fatal: not a git repository (or any of the parent directories): .git\n",
       "fatal: not a git repository (or any of the parent directories): .git\n", "", 128, 128, true,
       false},
      // From 2.25 on git refuses a bare repository and the inside of .git
      // itself, after printing the git directory.
      {"bare (2.25)", ".\n", "fatal: this operation must be run in a work tree\n", kTopFatal, "",
       128, 128, false, false},
      // Before, it prints no work tree and goes on.
      {"bare (1.8.3)", ".\ntrue\n", "", kTopFatal, "", 0, 128, false, true},
      {"inside .git (2.17)", ".\nfalse\n", "", kTopFatal, "", 0, 128, false, true},
      {"bare, to amend, HEAD found (2.17)", ".\ntrue\n" + std::string(kHash), "", kTopFatal, "", 0,
       128, true, true},
      // No work tree comes before nothing to amend, as in git commit.
      {"bare, to amend, no HEAD (1.8.3)", ".\ntrue\n", "", kTopFatal, "", 1, 128, true, true},
      // A path with a line feed: more lines, nothing taken from them.
      {"a line feed in the path", "/w/a\nb/.git\n/w/a\nb\nfalse\n", "", "", "", 0, 0, false, false},
      {"a work tree that is not absolute", ".git\nr\nfalse\n", "", "", "", 0, 0, false, false},
  };
  // Each case that refuses must also leave git_dir empty, as the expectations show.
  for (const Case& c : cases) {
    RepositoryCheck check = ReadRepositoryAnswer(c.amend, c.status, c.out, c.err, "/c");
    EXPECT_EQ(check.status, c.want_status) << c.what;
    EXPECT_EQ(check.said, c.want_said) << c.what;
    EXPECT_EQ(check.git_dir, c.want_git_dir) << c.what;
    EXPECT_EQ(check.no_work_tree, c.want_no_work_tree) << c.what;
  }
}

// Covers cwd itself for ".", "./" and a trailing slash dropped ("sub/./.git/" against "/" gives
// "/sub/.git"), an absolute path taken as printed, and an empty cwd giving an empty git_dir.
TEST(ReadRepositoryAnswer, MakesTheGitDirectoryAbsolute) {
  struct {
    std::string printed, cwd, want;
  } cases[] = {
      {".", "/w/r.git", "/w/r.git"},
      {"./.git", "/w/r", "/w/r/.git"},
      {"sub/./.git/", "/", "/sub/.git"},
      {"/abs/.git", "/ignored", "/abs/.git"},
      {".git", "", ""},  // no directory to take it against
  };
  for (const auto& c : cases) {
    // The printed directory is followed by an absolute work tree and "false" for the bare flag, so
    // only git_dir varies between cases.
    RepositoryCheck check = ReadRepositoryAnswer(false, 0, c.printed + "\n/w\nfalse\n", "", c.cwd);
    EXPECT_EQ(check.git_dir, c.want) << c.printed;
  }
}

TEST(RepositoryCheckArgs, AsksWhatEveryGitKnows) {
  // --absolute-git-dir (2.13) and --git-path (2.5) are not known to 1.8.
  EXPECT_EQ(RepositoryCheckArgs(false),
            (std::vector<std::string>{"rev-parse", "--git-dir", "--show-toplevel",
                                      "--is-bare-repository"}));
  // With amend the HEAD words come last, so HEAD's name is the fourth line of the answer.
  EXPECT_EQ(RepositoryCheckArgs(true),
            (std::vector<std::string>{"rev-parse", "--git-dir", "--show-toplevel",
                                      "--is-bare-repository", "--verify", "-q", "HEAD"}));
}

// A git that did not run to its end has no answer to read: the failure is
// ours, with status 1, whatever it wrote.
TEST(RepositoryVerdict, AGitThatDidNotRunToItsEndIsOursWithStatus1) {
  // Each case gives standard output that would read as allowed on its own. Both cases expect it
  // ignored once the run failed or was killed.
  struct Case {
    const char* what;
    MaybeFailure failure;
    ChildEnd end;
    std::string said;
  } cases[] = {
      {"not found", Failure{"git: not found in PATH"}, {}, "git: not found in PATH\n"},
      {"killed", std::nullopt, {false, 9}, "git: killed by signal 9 (Killed)\n"},
  };
  for (const Case& c : cases) {
    RepositoryCheck check =
        RepositoryVerdict(false, c.failure, "git", c.end, "/w/r/.git\n/w/r\nfalse\n", "");
    EXPECT_EQ(check.status, 1) << c.what;
    EXPECT_EQ(check.said, c.said) << c.what;
    EXPECT_EQ(check.git_dir, "") << c.what;
  }
  // A normal end with status 0 is read as ReadRepositoryAnswer reads it. The printed directory is
  // already absolute, so the run's directory does not change it.
  RepositoryCheck allowed =
      RepositoryVerdict(false, std::nullopt, "git", {true, 0}, "/w/r/.git\n/w/r\nfalse\n", "");
  EXPECT_EQ(allowed.status, 0);
  EXPECT_EQ(allowed.git_dir, "/w/r/.git");
}

// A check as git's answer allowed it: status 0, with a git directory whose index.lock the
// read-only refusal names.
RepositoryCheck Allowed() {
  RepositoryCheck check;
  check.git_dir = "/w/r/.git";
  return check;
}

TEST(JudgeGitDirectory, RefusesInGitCommitsOrder) {
  // `ls-files -u` lines are mode, object, stage, a tab and the path. "f" appears in three stages,
  // and the second path is in git's quoted form.
  const std::string unmerged =
      "100644 1111111111111111111111111111111111111111 1\tf\n"
      "100644 2222222222222222222222222222222222222222 2\tf\n"
      "100644 3333333333333333333333333333333333333333 3\tf\n"
      "100644 4444444444444444444444444444444444444444 2\t\"a\\tb\"\n";
  // Expected: one "U\t" line for each distinct path, in the order first seen and still quoted,
  // then git's unmerged-files text. So "f" is shown once although it has three lines.
  const std::string unmerged_said = "U\tf\nU\t\"a\\tb\"\n" + std::string(kUnmergedPaths);
  // The refusal for an unwritable git directory, built from the directory and the errno text in
  // git's lock wording.
  const std::string read_only =
      "fatal: Unable to create '/w/r/.git/index.lock': " + std::string(strerror(EACCES)) + "\n";
  GitDirectoryState none, merge, cherry_pick, revert, read_only_state;
  merge.merge_head = merge.conflicts_possible = true;
  cherry_pick.cherry_pick_head = cherry_pick.conflicts_possible = true;
  // A revert has no head flag of its own in GitDirectoryState, only conflicts_possible.
  revert.conflicts_possible = true;
  read_only_state.write_error = EACCES;
  GitDirectoryState merge_read_only = merge;
  merge_read_only.write_error = EACCES;
  struct {
    const char* what;
    GitDirectoryState state;
    std::string unmerged, want_said;
    int want_status;
    bool amend, want_merging;
  } cases[] = {
      {"nothing under way", none, "", "", 0, false, false},
      {"nothing under way, to amend", none, "", "", 0, true, false},
      {"concluding a merge", merge, "", "", 0, false, true},
      {"to amend in a merge", merge, "", std::string(kAmendInMerge), 128, true, true},
      {"to amend in a merge with conflicts", merge, unmerged, std::string(kAmendInMerge), 128, true,
       true},
      {"to amend in a cherry-pick", cherry_pick, "", std::string(kAmendInCherryPick), 128, true,
       false},
      // git commit --amend goes on in a revert.
      {"to amend in a revert", revert, "", "", 0, true, false},
      {"unmerged paths", merge, unmerged, unmerged_said, 128, false, true},
      {"unmerged paths in a revert", revert, unmerged, unmerged_said, 128, false, false},
      {"unmerged paths before the lock", merge_read_only, unmerged, unmerged_said, 128, false,
       true},
      {"a git directory that cannot be written", read_only_state, "", read_only, 128, false, false},
      {"only white space from ls-files", merge, "\n", "", 0, false, true},
  };
  for (const auto& c : cases) {
    RepositoryCheck check = Allowed();
    JudgeGitDirectory(c.amend, c.state, c.unmerged, &check);
    EXPECT_EQ(check.status, c.want_status) << c.what;
    EXPECT_EQ(check.said, c.want_said) << c.what;
    EXPECT_EQ(check.merging, c.want_merging) << c.what;
  }
  // A check refused already stays as it was.
  RepositoryCheck refused;
  refused.status = 128;
  refused.said = "fatal: not a git repository\n";
  JudgeGitDirectory(true, merge_read_only, unmerged, &refused);
  EXPECT_EQ(refused.said, "fatal: not a git repository\n");
}

// The path holds escape and bell bytes. The refusal must keep the escape byte out of what is
// shown, while still refusing with 128. Here conflicts_possible is false, yet the unmerged text is
// still judged.
TEST(JudgeGitDirectory, APathCannotActOnTheTerminal) {
  RepositoryCheck check = Allowed();
  GitDirectoryState merge;
  merge.merge_head = true;
  JudgeGitDirectory(false, merge, "100644 1111 1\tx\x1b]0;owned\x07y\n", &check);
  EXPECT_EQ(check.status, 128);
  EXPECT_EQ(check.said.find('\x1b'), std::string::npos) << check.said;
}

// Each case gets a fresh writable scratch directory holding at most one file. ORIG_HEAD, unlike
// the others, implies nothing under way.
TEST(ReadGitDirectoryState, ReadsTheFilesGitLeaves) {
  struct {
    const char* file;
    bool merge, cherry_pick, conflicts;
  } cases[] = {
      {nullptr, false, false, false},
      {"MERGE_HEAD", true, false, true},
      {"CHERRY_PICK_HEAD", false, true, true},
      {"REVERT_HEAD", false, false, true},
      {"rebase-merge/head-name", false, false, true},
      {"rebase-apply/next", false, false, true},
      {"AUTO_MERGE", false, false, true},
      {"ORIG_HEAD", false, false, false},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    if (c.file) dir.AddFile(c.file, 0644);
    GitDirectoryState state = ReadGitDirectoryState(dir.path());
    const char* what = c.file ? c.file : "(none)";
    EXPECT_EQ(state.merge_head, c.merge) << what;
    EXPECT_EQ(state.cherry_pick_head, c.cherry_pick) << what;
    EXPECT_EQ(state.conflicts_possible, c.conflicts) << what;
    EXPECT_EQ(state.write_error, 0) << what;
  }
  // A missing directory shows in write_error, as access()'s errno.
  EXPECT_EQ(ReadGitDirectoryState("/nonexistent/tijiao/.git").write_error, ENOENT);
}

// The check's arguments without amend, as every RepositoryQuestion test expects them.
const std::vector<std::string> kCheck = RepositoryCheckArgs(false);

// The check beside the first prompt, against a scripted git: git's answer
// taken in as it comes, and only once git has ended is it an answer.
TEST(RepositoryQuestion, AnswersOnlyOnceGitHasEnded) {
  ScratchDir git_dir;
  ASSERT_TRUE(git_dir.ok());
  FakeGitRunner git;
  // git prints only its first line and keeps running, so Take must not answer yet.
  git.Expect(kCheck, StillRunning(git_dir.path() + "\n"));
  RepositoryQuestion question(false, git);
  question.Start();
  ASSERT_EQ(git.runs().size(), 1u);
  // Standard error is read apart, so a refusal can show git's own words unmixed with output.
  EXPECT_EQ(git.last().errors, Subprocess::Errors::kApart);  // a refusal is git's own words
  EXPECT_FALSE(question.Take());
  EXPECT_FALSE(question.answered());
  // All three lines plus a trace on standard error are in, but git has not ended, so there is
  // still no answer.
  git.last().Give("/w/r\nfalse\n", "trace: a line git wrote on standard error\n");
  EXPECT_FALSE(question.Take());
  // Only the exit turns the taken text into an answer. The git directory is the absolute scratch
  // path, unchanged.
  git.last().Exit(0);
  EXPECT_TRUE(question.Take());
  EXPECT_EQ(question.answer().status, 0);
  EXPECT_EQ(question.answer().git_dir, git_dir.path());
  EXPECT_TRUE(git.unexpected().empty());
}

TEST(RepositoryQuestion, RefusalsAndFailures) {
  struct Case {
    const char* what;
    FakeGitReply reply;
    int status;
    std::string said;
  } cases[] = {
      {"outside a repository",
       Exits(128, "", "fatal: not a git repository (or any of the parent directories): .git\n"),
       128, "fatal: not a git repository (or any of the parent directories): .git\n"},
      {"not found", CannotStart("git: not found in PATH"), 1, "git: not found in PATH\n"},
      {"killed",
       {"", "", ChildEnd{false, 9}, std::nullopt},
       1,
       "/usr/bin/git: killed by signal 9 (Killed)\n"},
  };
  // For a git that cannot start, the first Take answers at once, as Start has set the failure as
  // the answer. The killed case is named by the program path the fake runner reports.
  for (Case& c : cases) {
    FakeGitRunner git;
    git.Expect(kCheck, c.reply);
    RepositoryQuestion question(false, git);
    question.Start();
    EXPECT_TRUE(question.Take()) << c.what;
    EXPECT_EQ(question.answer().status, c.status) << c.what;
    EXPECT_EQ(question.answer().said, c.said) << c.what;
    EXPECT_TRUE(git.unexpected().empty()) << c.what;
  }
}

// What is left to ask goes through the same git: the unmerged paths while
// a merge is under way, and an old git's own words for a missing work tree.
TEST(RepositoryQuestion, AsksTheRestThroughTheSameGit) {
  ScratchDir git_dir;
  ASSERT_TRUE(git_dir.ok());
  // MERGE_HEAD makes conflicts possible, so completing the check must ask `ls-files -u` through
  // the same runner.
  git_dir.AddFile("MERGE_HEAD", 0644);
  FakeGitRunner git;
  git.Expect(kCheck, Exits(0, git_dir.path() + "\n/w/r\nfalse\n"));
  git.Expect({"ls-files", "-u"}, Exits(0,
                                       "100644 1111111111111111111111111111111111111111 1\tf\n"
                                       "100644 2222222222222222222222222222222222222222 2\tf\n"));
  RepositoryQuestion merging(false, git);
  merging.Start();
  // The answer Take gives already includes the unmerged-paths refusal from the second git.
  ASSERT_TRUE(merging.Take());
  EXPECT_EQ(merging.answer().status, 128);
  EXPECT_EQ(merging.answer().said, "U\tf\n" + std::string(kUnmergedPaths));

  // Before 2.25 git says nothing of a missing work tree, and goes on.
  git.Expect(kCheck, Exits(0, "/w/r.git\nfalse\n"));
  git.Expect({"diff-files", "--quiet"},
             Exits(128, "", "fatal: This operation must be run in a work tree\n"));
  RepositoryQuestion bare(false, git);
  bare.Start();
  ASSERT_TRUE(bare.Take());
  EXPECT_EQ(bare.answer().status, 128);
  // The words shown are git's own, with their capital "This", not kNoWorkTree.
  EXPECT_EQ(bare.answer().said, "fatal: This operation must be run in a work tree\n");
  EXPECT_TRUE(git.unexpected().empty());
  // Every scripted reply was used, so neither follow-up git was left unasked.
  EXPECT_TRUE(git.unstarted().empty());
}

// To amend, HEAD's message is read by a second git started before the
// first is waited for, and kept only where a commit can be made.
TEST(CheckRepository, ReadsHeadBesideTheCheck) {
  ScratchDir git_dir;
  ASSERT_TRUE(git_dir.ok());
  const std::vector<std::string> head = {"rev-list", "--max-count=1", "--encoding=UTF-8",
                                         "--format=%e%x00%B", "HEAD"};
  // A "commit" line, then an empty encoding field before the NUL, then the body. The expected
  // message keeps one final line feed, and utf8 is expected true.
  const std::string printed = "commit 1234\n" + std::string(1, '\0') + "fix(x): y\n\n";
  for (bool allowed : {true, false}) {
    FakeGitRunner git;
    git.Expect(RepositoryCheckArgs(true),
               allowed ? Exits(0, git_dir.path() + "\n/w/r\nfalse\n" + std::string(kHash))
                       : Exits(128, "", "fatal: not a git repository\n"));
    git.Expect(head, Exits(0, printed));
    std::optional<HeadText> message;
    RepositoryCheck check = CheckRepository(true, &message, git);
    // Two runs even when refused: HEAD's git is started before the check's answer is waited for.
    ASSERT_EQ(git.runs().size(), 2u);
    EXPECT_EQ(git.runs()[1]->args, head);
    EXPECT_EQ(check.status, allowed ? 0 : 128);
    // The message is set only where a commit can be made, and left empty after a refusal.
    ASSERT_EQ(message.has_value(), allowed);
    if (allowed) {
      EXPECT_EQ(message->message, "fix(x): y\n");
      EXPECT_TRUE(message->utf8);
    }
  }
}

}  // namespace
