#include "commit/message_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/scratch_dir_test_util.h"
#include "commit/git_query.h"

namespace {

std::string Content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

size_t FilesIn(const std::string& dir) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++count;
  return count;
}

TEST(WriteOnTop, PutsTheMessageAboveGitsTextAndKeepsTheMode) {
  // git's text starts a line of its own, whether or not the message ends
  // with a line feed (a message with closed issues does not).
  const struct {
    const char* message;
    const char* expected;
  } cases[] = {
      {"fix(a): b\n\n", "fix(a): b\n\n# git's comment\n"},
      {"fix(a): b\n\nCloses fix #7", "fix(a): b\n\nCloses fix #7\n# git's comment\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    std::string path = dir.AddFile("COMMIT_EDITMSG", 0640);
    ASSERT_EQ(WriteOnTop(path, c.message, "# git's comment\n", 0640), std::nullopt);
    EXPECT_EQ(Content(path), c.expected);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(FilesIn(dir.path()), 1u);  // no new file left beside it
  }
}

TEST(WriteOnTop, LeavesTheFileAsItWasWhenItCannotWrite) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  // A file in a folder that is gone: nothing can be made beside it.
  MaybeFailure failure = WriteOnTop(dir.path() + "/gone/COMMIT_EDITMSG", "fix(a): b\n\n", "", 0600);
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->text.find("gone"), std::string::npos) << failure->text;
  EXPECT_EQ(FilesIn(dir.path()), 0u);
}

TEST(PutOnTop, WritesTheFileAndPutsTheSignalsBack) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::string path = dir.AddFile("COMMIT_EDITMSG", 0600);
  struct sigaction term_before;
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &term_before), 0);
  sigset_t mask_before;
  ASSERT_EQ(sigprocmask(SIG_BLOCK, nullptr, &mask_before), 0);
  int signal = -1;
  EXPECT_EQ(PutOnTop(path, "fix(a): b\n\n", "# git\n", 0600, &signal), std::nullopt);
  EXPECT_EQ(signal, 0);
  EXPECT_EQ(Content(path), "fix(a): b\n\n# git\n");
  // Nothing stays caught or blocked once the file is written.
  struct sigaction term_after;
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &term_after), 0);
  EXPECT_EQ(term_after.sa_handler, term_before.sa_handler);
  sigset_t mask_after;
  ASSERT_EQ(sigprocmask(SIG_BLOCK, nullptr, &mask_after), 0);
  EXPECT_EQ(sigismember(&mask_after, SIGTERM), sigismember(&mask_before, SIGTERM));
}

TEST(MessageOfCommitObject, IsWhatFollowsTheFirstBlankLine) {
  const struct {
    const char* object;
    const char* message;
  } cases[] = {
      {"tree 1\nauthor A <a> 1 +0000\n\nfix(a): b\n\nbody\n", "fix(a): b\n\nbody\n"},
      {"tree 1\n\n", ""},
      {"tree 1\n", ""},  // no message at all
  };
  for (const auto& c : cases) EXPECT_EQ(MessageOfCommitObject(c.object), c.message) << c.object;
}

}  // namespace
