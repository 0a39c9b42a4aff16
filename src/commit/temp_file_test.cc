#include "commit/temp_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/scratch_dir_test_util.h"

namespace {

// A random source that hands out 7, 7, 7, ... so every name after the first
// collides, counting how often it was asked.
int draws = 0;
uint32_t AlwaysSeven() {
  ++draws;
  return 7;
}

// Hands out 1, 2, 3, ...
uint32_t counter = 0;
uint32_t Counting() { return ++counter; }

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

TEST(TempFile, CreatesAPrivateFileAndRemovesIt) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  TempFile file;
  draws = 0;
  ASSERT_EQ(CreateTempFile(dir.path(), "git_commit_", AlwaysSeven, &file), std::nullopt);
  EXPECT_EQ(file.path(), dir.path() + "/git_commit_7");
  EXPECT_GE(file.fd(), 0);
  EXPECT_NE(fcntl(file.fd(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(fcntl(file.fd(), F_GETFL) & O_ACCMODE, O_RDWR);
  struct stat st;
  ASSERT_EQ(stat(file.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  std::string path = file.path();

  EXPECT_EQ(file.Remove(), std::nullopt);
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(file.fd(), -1);
  EXPECT_EQ(file.Remove(), std::nullopt);  // nothing left to do
}

TEST(TempFile, GoesWithItsOwner) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::string path;
  {
    TempFile file;
    ASSERT_EQ(CreateTempFile(dir.path(), "git_commit_", RandomName, &file), std::nullopt);
    path = file.path();
    ASSERT_TRUE(Exists(path));
  }
  EXPECT_FALSE(Exists(path));
}

TEST(TempFile, ReportsAFileThatCannotBeRemoved) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  TempFile file;
  ASSERT_EQ(CreateTempFile(dir.path(), "git_commit_", AlwaysSeven, &file), std::nullopt);
  // Its name now holds a directory, which unlink will not remove.
  ASSERT_EQ(unlink(file.path().c_str()), 0);
  ASSERT_EQ(mkdir(file.path().c_str(), 0700), 0);
  std::string path = file.path();
  MaybeFailure failure = file.Remove();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->text, "remove " + path + ": Is a directory");
  EXPECT_EQ(file.Remove(), std::nullopt);  // said once
  rmdir(path.c_str());
}

// Replace takes the target's place whole, and leaves nothing to remove; when
// it cannot (the target is a non-empty directory), the target stays as it
// was and the file is still there to be removed.
TEST(TempFile, ReplacesATargetWholeOrNotAtAll) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::string target = dir.path() + "/target";
  {
    int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "old", 3), 3);
    close(fd);
  }
  TempFile file;
  ASSERT_EQ(CreateTempFile(dir.path(), "new_", Counting, &file), std::nullopt);
  ASSERT_EQ(write(file.fd(), "new text", 8), 8);
  std::string path = file.path();
  EXPECT_EQ(file.Replace(target), std::nullopt);
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(file.fd(), -1);
  char buffer[16] = {};
  int fd = open(target.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(read(fd, buffer, sizeof buffer), 8);
  close(fd);
  EXPECT_STREQ(buffer, "new text");
  EXPECT_EQ(file.Remove(), std::nullopt);
  EXPECT_TRUE(Exists(target));  // the replaced file is not the owner's any more

  std::string busy = dir.path() + "/busy";
  ASSERT_EQ(mkdir(busy.c_str(), 0700), 0);
  dir.AddFile("busy/inside", 0600);
  TempFile other;
  ASSERT_EQ(CreateTempFile(dir.path(), "new_", Counting, &other), std::nullopt);
  MaybeFailure failure = other.Replace(busy);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->text, "rename " + other.path() + ": Is a directory");
  EXPECT_TRUE(Exists(busy + "/inside"));
  path = other.path();
  EXPECT_EQ(other.Remove(), std::nullopt);
  EXPECT_FALSE(Exists(path));
}

TEST(TempFile, DrawsAgainWhenANameIsTaken) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  counter = 0;
  dir.AddFile("git_commit_1", 0600);
  dir.AddFile("git_commit_2", 0600);
  TempFile file;
  ASSERT_EQ(CreateTempFile(dir.path() + "/", "git_commit_", Counting, &file), std::nullopt);
  EXPECT_EQ(file.path(), dir.path() + "/git_commit_3");  // one slash only
}

TEST(TempFile, GivesUpAfterTenThousandTakenNames) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  dir.AddFile("git_commit_7", 0600);
  TempFile file;
  draws = 0;
  MaybeFailure failure = CreateTempFile(dir.path(), "git_commit_", AlwaysSeven, &file);
  ASSERT_TRUE(failure);
  EXPECT_EQ(draws, 10000);
  EXPECT_EQ(failure->text, "open " + dir.path() + "/git_commit_*: all 10000 names tried are taken");
  EXPECT_EQ(file.fd(), -1);
  EXPECT_TRUE(Exists(dir.path() + "/git_commit_7"));  // not the owner's to remove
}

TEST(TempFile, ReportsAMissingDirectory) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  TempFile file;
  draws = 0;
  MaybeFailure failure = CreateTempFile(dir.path() + "/missing", "git_commit_", AlwaysSeven, &file);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->text,
            "open " + dir.path() + "/missing/git_commit_7: No such file or directory");
  EXPECT_EQ(draws, 1);  // only a taken name is worth another draw
}

TEST(TempDir, FallsBackToTmp) {
  const char* saved = getenv("TMPDIR");
  std::string keep = saved ? saved : "";
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(TempDir(), "/tmp");
  unsetenv("TMPDIR");
  EXPECT_EQ(TempDir(), "/tmp");
  setenv("TMPDIR", "/var/x", 1);
  EXPECT_EQ(TempDir(), "/var/x");
  if (saved)
    setenv("TMPDIR", keep.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

}  // namespace
