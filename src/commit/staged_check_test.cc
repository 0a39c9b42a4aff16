#include "commit/staged_check.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/fake_git_runner_test_util.h"
#include "base/scratch_dir_test_util.h"

namespace {

// An index file's first bytes: "DIRC", |version| and |count|, big-endian,
// then a few bytes as if entries followed.
std::string Header(uint32_t version, uint32_t count, const char* magic = "DIRC") {
  std::string bytes(magic);
  for (uint32_t word : {version, count}) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(word >> shift & 0xFF);
  }
  return bytes + std::string(20, '\0');
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(IndexEntries, ReadsTheCountFromTheHeaderGitWrites) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.ok());
  struct {
    const char* what;
    std::string bytes;
    std::optional<uint64_t> entries;
  } cases[] = {
      {"version 2", Header(2, 3), 3},
      {"version 3", Header(3, 100000), 100000},
      {"version 4, a million files", Header(4, 1000000), 1000000},
      {"the largest count", Header(2, 0xFFFFFFFF), 0xFFFFFFFF},
      {"an empty index", Header(2, 0), 0},
      {"version 1", Header(1, 3), std::nullopt},
      {"version 5", Header(5, 3), std::nullopt},
      {"not an index", Header(2, 3, "PACK"), std::nullopt},
      {"cut short", Header(2, 3).substr(0, 11), std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    std::string dir = scratch.AddDir(c.what);
    Write(dir + "/index", c.bytes);
    EXPECT_EQ(IndexEntries(dir + "/index"), c.entries) << c.what;
  }
}

TEST(IndexEntries, WhatIsNotAnIndexFile) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.ok());
  // No index yet (a repository nothing was ever added to): empty, as git
  // takes it.
  EXPECT_EQ(IndexEntries(scratch.path() + "/index"), 0u);
  // A directory, a FIFO (which must not hold the start), a file that cannot
  // be read: nothing can be told.
  scratch.AddDir("dir/index");
  EXPECT_EQ(IndexEntries(scratch.path() + "/dir/index"), std::nullopt);
  std::string fifo = scratch.AddDir("fifo") + "/index";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(IndexEntries(fifo), std::nullopt);
  std::string dangling = scratch.AddDir("dangling") + "/index";
  ASSERT_EQ(symlink("nowhere", dangling.c_str()), 0);
  EXPECT_EQ(IndexEntries(dangling), 0u);  // as if there were none, as for git
}

TEST(IndexEntries, ASplitIndexCountsItsSharedIndex) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.ok());
  // What changed since the shared index, and the shared indexes beside it
  // (an old one may be left over until it expires): the largest counts.
  Write(scratch.path() + "/index", Header(2, 12));
  Write(scratch.path() + "/sharedindex.0123abcd", Header(2, 900000));
  Write(scratch.path() + "/sharedindex.4567ef00", Header(2, 5));
  Write(scratch.path() + "/sharedindex.broken", "DIRC");
  EXPECT_EQ(IndexEntries(scratch.path() + "/index"), 900000u);
}

// Sets the environment variables and the current directory for one test,
// and puts them back afterwards.
class Surroundings {
 public:
  Surroundings() : cwd_(getcwd(nullptr, 0)) {
    for (const char* name : {"GIT_INDEX_FILE", "GIT_DIR"}) {
      const char* value = getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
      unsetenv(name);
    }
  }
  ~Surroundings() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    if (cwd_) (void)!chdir(cwd_);
    free(cwd_);
  }

 private:
  char* cwd_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(IndexPath, FindsTheIndexGitReads) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.ok());
  Surroundings surroundings;
  std::string repo = scratch.AddDir("repo");
  scratch.AddDir("repo/.git");
  std::string deep = scratch.AddDir("repo/a/b/c");
  // A linked worktree (or a submodule): a .git file names the git directory.
  std::string worktree = scratch.AddDir("worktree/sub");
  Write(scratch.path() + "/worktree/.git", "gitdir: ../repo/.git/worktrees/w\n");
  std::string absolute = scratch.AddDir("absolute");
  Write(absolute + "/.git", "gitdir: /elsewhere/.git");
  std::string broken = scratch.AddDir("broken");
  Write(broken + "/.git", "not a gitdir line\n");

  struct {
    std::string cwd;
    const char* index_file;
    const char* git_dir;
    std::string index;
  } cases[] = {
      {repo, nullptr, nullptr, repo + "/.git/index"},
      {deep, nullptr, nullptr, repo + "/.git/index"},
      {worktree, nullptr, nullptr, scratch.path() + "/worktree/../repo/.git/worktrees/w/index"},
      {absolute, nullptr, nullptr, "/elsewhere/.git/index"},
      {broken, nullptr, nullptr, ""},
      {deep, "/tmp/other-index", nullptr, "/tmp/other-index"},
      {deep, nullptr, "/srv/git/project.git", "/srv/git/project.git/index"},
      {deep, "", "", repo + "/.git/index"},  // empty is unset
  };
  for (const auto& c : cases) {
    ASSERT_EQ(chdir(c.cwd.c_str()), 0);
    for (auto [name, value] : {std::pair{"GIT_INDEX_FILE", c.index_file}, {"GIT_DIR", c.git_dir}}) {
      if (value)
        setenv(name, value, 1);
      else
        unsetenv(name);
    }
    EXPECT_EQ(IndexPath(), c.index) << c.cwd;
  }
}

// Against a scripted git: only a git that has ended by the time the scope
// question comes, saying the index is HEAD's, makes the hint; one still
// running is stopped then, and above the index size git is not asked.
TEST(StagedCheck, SaysNothingIsStagedOnlyWhenGitSaidSo) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.ok());
  Surroundings surroundings;
  const std::vector<std::string> args = {"diff", "--cached", "--quiet"};
  std::string small = scratch.path() + "/small";
  std::string large = scratch.path() + "/large";
  Write(small, Header(2, 3));
  Write(large, Header(4, kMostIndexEntries + 1));
  struct {
    const char* what;
    std::string index;
    std::optional<FakeGitReply> reply;  // nothing: git is not asked
    bool nothing_staged;
    int stopped_by;
  } cases[] = {
      {"nothing staged", small, Exits(0), true, 0},
      {"something staged", small, Exits(1), false, 0},
      {"no repository", small, Exits(128), false, 0},
      {"killed", small, FakeGitReply{"", "", ChildEnd{false, 9}, std::nullopt}, false, 0},
      {"cannot start", small, CannotStart("git: not found in PATH"), false, 0},
      {"still running", small, StillRunning(), false, SIGKILL},
      {"too large an index", large, std::nullopt, false, 0},
  };
  for (const auto& c : cases) {
    setenv("GIT_INDEX_FILE", c.index.c_str(), 1);
    FakeGitRunner git;
    if (c.reply) git.Expect(args, *c.reply);
    StagedCheck check(git);
    check.Start();
    EXPECT_EQ(check.TakeAnswer(), c.nothing_staged) << c.what;
    EXPECT_EQ(git.unstarted().size(), 0u) << c.what;
    EXPECT_TRUE(git.unexpected().empty()) << c.what;
    if (!git.runs().empty()) {
      EXPECT_EQ(git.last().errors, Subprocess::Errors::kDiscarded) << c.what;
      EXPECT_EQ(git.last().stopped_by, c.stopped_by) << c.what;
    }
    // Asked once: a second look says nothing and starts nothing.
    EXPECT_FALSE(check.TakeAnswer()) << c.what;
  }
}

}  // namespace
