#include "commit/kept_message.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/scratch_dir_test_util.h"

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The names in |dir|, but for . and .., sorted.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (struct dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Base(const std::string& path) { return path.substr(path.rfind('/') + 1); }

TEST(KeptMessage, EachRefusalKeptApartByteForByteNewestFirstAndRemovedWithItsHow) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  KeptPlace place = GitDirPlace(dir.path());
  EXPECT_TRUE(ReadKeptMessages(place).empty());
  std::string first("fix(p): s\n\nbody \xff\0 two\n\n", 24), plain, amended;
  ASSERT_EQ(KeepMessage(place, first, {}, &plain), std::nullopt);
  ASSERT_EQ(KeepMessage(place, "feat(x): y\n\n", {true, true, true}, &amended), std::nullopt);
  EXPECT_NE(plain, amended);
  EXPECT_EQ(Contents(plain), first);
  struct stat st;
  ASSERT_EQ(lstat(plain.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(Base(plain).rfind("TIJIAO_KEPT_MSG-", 0), 0u) << plain;
  // Only what was asked for is beside it; no temporary file is left.
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{Base(plain), Base(amended), Base(amended) + ".how"}));

  std::vector<KeptMessage> kept = ReadKeptMessages(place);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].path, amended);
  EXPECT_EQ(kept[0].text, "feat(x): y\n\n");
  EXPECT_EQ(kept[0].how, (HowMade{true, true, true}));
  EXPECT_EQ(kept[1].text, first);
  EXPECT_EQ(kept[1].how, HowMade{});

  EXPECT_EQ(RemoveKeptMessage(amended), std::nullopt);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{Base(plain)});
  EXPECT_EQ(RemoveKeptMessage(amended), std::nullopt);  // none is no failure
}

TEST(KeptMessage, AnEarlierTijiaosOneFileIsTheOldest) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  { std::ofstream(dir.AddFile("TIJIAO_KEPT_MSG", 0600)) << "fix(a): old\n\n"; }
  KeptPlace place = GitDirPlace(dir.path());
  std::string path;
  ASSERT_EQ(KeepMessage(place, "fix(b): new\n\n", {}, &path), std::nullopt);
  std::vector<KeptMessage> kept = ReadKeptMessages(place);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].text, "fix(b): new\n\n");
  EXPECT_EQ(kept[1].text, "fix(a): old\n\n");
}

TEST(KeptMessage, LinksFifosDirectoriesAndStrayNamesAreNone) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::string target = dir.AddFile("elsewhere", 0644);
  { std::ofstream(target) << "feat(a): planted\n\n"; }
  std::string base = dir.path() + "/TIJIAO_KEPT_MSG";
  ASSERT_EQ(symlink(target.c_str(), base.c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), (base + "-20260101-000000-000000001").c_str()), 0);
  ASSERT_EQ(mkfifo((base + "-20260101-000000-000000002").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((base + "-20260101-000000-000000003").c_str(), 0700), 0);
  // A temporary file of a run still writing, and names that only look alike.
  { std::ofstream(dir.AddFile("TIJIAO_KEPT_MSG.12345", 0600)) << "fix(a): half"; }
  { std::ofstream(dir.AddFile("TIJIAO_KEPT_MSG-notes", 0600)) << "fix(a): mine\n"; }
  // None of them is read, and the FIFO did not wait for a writer.
  EXPECT_TRUE(ReadKeptMessages(GitDirPlace(dir.path())).empty());
  // A new one is kept beside them, none of them touched.
  std::string path;
  ASSERT_EQ(KeepMessage(GitDirPlace(dir.path()), "fix(b): mine\n\n", {}, &path), std::nullopt);
  EXPECT_EQ(Contents(target), "feat(a): planted\n\n");
  std::vector<KeptMessage> kept = ReadKeptMessages(GitDirPlace(dir.path()));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].path, path);
}

TEST(KeptMessage, ADirectoryThatCannotBeWrittenIsAFailureNamingItAndLeavesNothing) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::string missing = dir.path() + "/no-such-dir";
  std::string path;
  MaybeFailure failure = KeepMessage(GitDirPlace(missing), "fix(b): c\n\n", {true, false}, &path);
  ASSERT_NE(failure, std::nullopt);
  EXPECT_NE(failure->text.find(missing), std::string::npos) << failure->text;
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(access(missing.c_str(), F_OK), -1);  // the git directory is never made
  EXPECT_TRUE(Names(dir.path()).empty());
}

TEST(KeptMessage, TheStateDirectoryByXdgRulesNamedAfterTheRepository) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  // Both put back as they were at the end.
  std::optional<std::string> saved_home, saved_state;
  if (const char* home = getenv("HOME")) saved_home = home;
  if (const char* xdg = getenv("XDG_STATE_HOME")) saved_state = xdg;
  std::string state = dir.path() + "/state";
  struct {
    const char* xdg;  // null: unset
    const char* home;
    std::optional<std::string> dir;
  } cases[] = {
      {state.c_str(), "/h", state + "/tijiao"},
      {"relative/state", "/h", "/h/.local/state/tijiao"},  // not absolute: as if unset
      {"", "/h", "/h/.local/state/tijiao"},
      {nullptr, "/h", "/h/.local/state/tijiao"},
      {nullptr, "", std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.xdg)
      setenv("XDG_STATE_HOME", c.xdg, 1);
    else
      unsetenv("XDG_STATE_HOME");
    setenv("HOME", c.home, 1);
    std::optional<KeptPlace> place = StatePlace("/src/项目/.git");
    ASSERT_EQ(place.has_value(), c.dir.has_value()) << (c.xdg ? c.xdg : "unset");
    if (!place) continue;
    EXPECT_EQ(place->dir, *c.dir);
    EXPECT_TRUE(place->make_dir);
    EXPECT_EQ(place->prefix.rfind("项目-", 0), 0u) << place->prefix;
  }
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  // Two repositories of one name keep apart; a worktree's git directory is
  // named by its own last part, odd bytes made plain.
  EXPECT_NE(StatePlace("/a/app/.git")->prefix, StatePlace("/b/app/.git")->prefix);
  EXPECT_EQ(StatePlace("/a/.git/worktrees/w 1")->prefix.rfind("w_1-", 0), 0u);
  EXPECT_EQ(StatePlace("/a/.hidden")->prefix.rfind("repo.hidden-", 0), 0u);

  // Made, private, when first kept into.
  KeptPlace place = *StatePlace("/a/app/.git");
  std::string path;
  ASSERT_EQ(KeepMessage(place, "fix(a): b\n\n", {}, &path), std::nullopt);
  struct stat st;
  ASSERT_EQ(stat(place.dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(ReadKeptMessages(place).size(), 1u);
  EXPECT_TRUE(ReadKeptMessages(*StatePlace("/b/app/.git")).empty());
  for (auto [name, saved] : {std::pair{"HOME", &saved_home}, {"XDG_STATE_HOME", &saved_state}}) {
    if (*saved)
      setenv(name, (*saved)->c_str(), 1);
    else
      unsetenv(name);
  }
}

TEST(KeptMessage, PastTheBoundByAgeOrByCount) {
  constexpr int64_t kNow = 1'000'000'000;
  std::vector<KeptMessage> kept(kKeptAtMost + 2);
  for (KeptMessage& message : kept) message.kept_at = kNow - 60;
  kept[1].kept_at = kNow - kKeptForSeconds - 1;
  kept[2].kept_at = kNow - kKeptForSeconds;
  EXPECT_FALSE(KeptPastTheBound(kept, 0, kNow));
  EXPECT_TRUE(KeptPastTheBound(kept, 1, kNow));
  EXPECT_FALSE(KeptPastTheBound(kept, 2, kNow));
  EXPECT_FALSE(KeptPastTheBound(kept, kKeptAtMost - 1, kNow));
  EXPECT_TRUE(KeptPastTheBound(kept, kKeptAtMost, kNow));
}

TEST(KeptMessage, HeldByACommitWhenTheSameAfterGitsWhiteSpaceCleanup) {
  constexpr HowMade kByHook = {false, false, true};
  struct {
    const char* kept;
    const char* committed;
    bool held;
    HowMade how = {};
  } cases[] = {
      {"fix(a): b\n\nbody", "fix(a): b\n\nbody\n", true},
      {"fix(a): b  \n\n\n\nbody\n\n", "fix(a): b\n\nbody\n", true},
      {"fix(a): b\n\n# kept line", "fix(a): b\n\n# kept line\n", true},  // not a comment
      {"fix(a): b\n\nbody", "fix(a): b\n\nbody\n\nSigned-off-by: x <x@y>\n", false},
      {"fix(a): b", "fix(a): c\n", false},
      {"", "\n", false},  // an empty file holds nothing
      // Kept by the hook: git's editor may have changed all but the header.
      {"fix(a): b\n\nbody", "fix(a): b\n\nbody edited\n", true, kByHook},
      {"fix(a): b  \n\nbody", "fix(a): b\n", true, kByHook},
      {"fix(a): b\n\nbody", "fix(a): bc\n\nbody\n", false, kByHook},
      {"fix(a): b\n\nbody", "fix(a): c\n\nbody\n", false, kByHook},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KeptMessageIsIn(c.kept, c.committed, c.how), c.held) << c.kept << c.how.hook;
}

TEST(KeptMessage, TheCommandByHandRepeatsHowItWasAsked) {
  EXPECT_EQ(CommitByHand({}, "/r/.git/K"), "git commit --cleanup=whitespace -F /r/.git/K");
  EXPECT_EQ(CommitByHand({true, false}, "K"), "git commit --amend --cleanup=whitespace -F K");
  EXPECT_EQ(CommitByHand({false, true}, "K"), "git commit -S --cleanup=whitespace -F K");
  EXPECT_EQ(CommitByHand({true, true}, "'a b'"),
            "git commit --amend -S --cleanup=whitespace -F 'a b'");
}

}  // namespace
