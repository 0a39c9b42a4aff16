#include "base/read_file.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "base/scratch_dir_test_util.h"
#include "base/write_all.h"

namespace {

TEST(ReadWholeFile, ReadsAllOfItAndSaysWhatItIs) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::string path = dir.AddFile("message", 0640);
  std::string big(200000, 'x');  // several reads' worth
  {
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WriteAll(fd, big));
    close(fd);
  }
  std::string content = "kept ";
  struct stat info;
  EXPECT_EQ(ReadWholeFile(path.c_str(), &content, &info), std::nullopt);
  EXPECT_EQ(content, "kept " + big);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(ReadWholeFile, FailuresNameTheCallAndThePath) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::string content;
  struct stat info;
  std::string missing = dir.path() + "/missing";
  MaybeFailure failure = ReadWholeFile(missing.c_str(), &content, &info);
  ASSERT_NE(failure, std::nullopt);
  EXPECT_EQ(failure->text, "open " + missing + ": No such file or directory");
  failure = ReadWholeFile(dir.path().c_str(), &content, &info);  // a directory
  ASSERT_NE(failure, std::nullopt);
  EXPECT_EQ(failure->text, "read " + dir.path() + ": Is a directory");
}

// Any descriptor, not only a file's: a pipe is read until its writer is
// gone; a failed read says why and keeps what came before it.
TEST(ReadToEnd, APipeToItsEndAndAFailureByItsErrno) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_TRUE(WriteAll(fds[1], "two\nlines"));
  close(fds[1]);
  std::string content = "kept ";
  EXPECT_EQ(ReadToEnd(fds[0], &content), 0);
  EXPECT_EQ(content, "kept two\nlines");
  close(fds[0]);
  EXPECT_EQ(ReadToEnd(fds[0], &content), EBADF);
  EXPECT_EQ(content, "kept two\nlines");
}

}  // namespace
