#include "commit/temp_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "commit/scratch_dir_test_util.h"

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

TEST(TempFile, CreatesAPrivateFileAndRemovesIt) {
  ScratchDir dir;
  TempFile file;
  draws = 0;
  ASSERT_EQ(CreateTempFile(dir.path(), "git_commit_", AlwaysSeven, &file), std::nullopt);
  EXPECT_EQ(file.path, dir.path() + "/git_commit_7");
  EXPECT_GE(file.fd, 0);
  EXPECT_NE(fcntl(file.fd, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(fcntl(file.fd, F_GETFL) & O_ACCMODE, O_RDWR);
  struct stat st;
  ASSERT_EQ(stat(file.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  std::string path = file.path;

  EXPECT_EQ(RemoveTempFile(&file), std::nullopt);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  EXPECT_EQ(file.fd, -1);
  EXPECT_EQ(RemoveTempFile(&file), std::nullopt);  // nothing left to do
}

TEST(TempFile, DrawsAgainWhenANameIsTaken) {
  ScratchDir dir;
  counter = 0;
  dir.AddFile("git_commit_1", 0600);
  dir.AddFile("git_commit_2", 0600);
  TempFile file;
  ASSERT_EQ(CreateTempFile(dir.path() + "/", "git_commit_", Counting, &file), std::nullopt);
  EXPECT_EQ(file.path, dir.path() + "/git_commit_3");  // one slash only
  RemoveTempFile(&file);
}

TEST(TempFile, GivesUpAfterTenThousandTakenNames) {
  ScratchDir dir;
  dir.AddFile("git_commit_7", 0600);
  TempFile file;
  draws = 0;
  MaybeFailure failure = CreateTempFile(dir.path(), "git_commit_", AlwaysSeven, &file);
  ASSERT_TRUE(failure);
  EXPECT_EQ(draws, 10000);
  EXPECT_EQ(failure->text, "open " + dir.path() + "/git_commit_*: all 10000 names tried are taken");
  EXPECT_EQ(file.fd, -1);
}

TEST(TempFile, ReportsAMissingDirectory) {
  ScratchDir dir;
  TempFile file;
  draws = 0;
  MaybeFailure failure = CreateTempFile(dir.path() + "/missing", "git_commit_", AlwaysSeven, &file);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->text,
            "open " + dir.path() + "/missing/git_commit_7: No such file or directory");
  EXPECT_EQ(draws, 1);  // only a taken name is worth another draw
}

// In a child: creates the file, tells the parent its path, then waits for a
// signal. The parent checks that the signal removed the file and ended the
// child by that same signal.
TEST(TempFile, SignalRemovesTheFileAndStillEndsTheProcess) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    ScratchDir dir;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      TempFile file;
      if (CreateTempFile(dir.path(), "git_commit_", RandomName, &file)) _exit(100);
      std::string line = file.path + "\n";
      if (write(fds[1], line.data(), line.size()) < 0) _exit(101);
      for (;;) pause();
    }
    close(fds[1]);
    char buffer[4096];
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    close(fds[0]);
    ASSERT_GT(n, 1);
    std::string path(buffer, static_cast<size_t>(n) - 1);
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
    kill(pid, sig);
    int status;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << sig;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "left behind after signal " << sig;
  }
}

TEST(TempFile, IgnoredSignalStaysIgnored) {
  ScratchDir dir;
  struct sigaction ignore = {}, saved;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &saved);
  TempFile file;
  ASSERT_EQ(CreateTempFile(dir.path(), "git_commit_", RandomName, &file), std::nullopt);
  struct sigaction during;
  sigaction(SIGHUP, nullptr, &during);
  EXPECT_EQ(during.sa_handler, SIG_IGN);
  sigaction(SIGINT, nullptr, &during);
  EXPECT_NE(during.sa_handler, SIG_DFL);  // the cleanup handler
  RemoveTempFile(&file);
  sigaction(SIGINT, nullptr, &during);
  EXPECT_EQ(during.sa_handler, SIG_DFL);
  sigaction(SIGHUP, &saved, nullptr);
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
