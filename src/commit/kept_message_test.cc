#include "commit/kept_message.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The names in |dir|, but for . and ..
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (struct dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

TEST(KeptMessage, KeepsTheBytesInAPrivateFileReadBackAndRemoved) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::string path = KeptMessagePath(dir.path());
  EXPECT_EQ(ReadKeptMessage(dir.path()), std::nullopt);
  std::string message("fix(p): s\n\nbody \xff\0 two\n\n", 24);
  ASSERT_EQ(KeepMessage(dir.path(), message), std::nullopt);
  EXPECT_EQ(Contents(path), message);
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadKeptMessage(dir.path()), message);

  // A second refusal replaces the first whole; no temporary file is left.
  ASSERT_EQ(KeepMessage(dir.path(), "feat(x): y\n\n"), std::nullopt);
  EXPECT_EQ(ReadKeptMessage(dir.path()), "feat(x): y\n\n");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"TIJIAO_KEPT_MSG"});

  EXPECT_EQ(RemoveKeptMessage(dir.path()), std::nullopt);
  EXPECT_EQ(access(path.c_str(), F_OK), -1);
  EXPECT_EQ(RemoveKeptMessage(dir.path()), std::nullopt);  // none is no failure
}

TEST(KeptMessage, NeverWritesOrReadsThroughALinkPlantedAtItsName) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::string target = dir.AddFile("elsewhere", 0644);
  { std::ofstream(target) << "feat(a): planted\n\n"; }
  std::string path = KeptMessagePath(dir.path());
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  // Read: a link is no kept message, whatever it points to.
  EXPECT_EQ(ReadKeptMessage(dir.path()), std::nullopt);
  // Kept: the link itself is replaced; its target is untouched.
  ASSERT_EQ(KeepMessage(dir.path(), "fix(b): mine\n\n"), std::nullopt);
  EXPECT_EQ(Contents(target), "feat(a): planted\n\n");
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(Contents(path), "fix(b): mine\n\n");
}

TEST(KeptMessage, AFifoOrDirectoryAtItsNameIsNone) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::string path = KeptMessagePath(dir.path());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(ReadKeptMessage(dir.path()), std::nullopt);  // and did not wait for a writer
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  EXPECT_EQ(ReadKeptMessage(dir.path()), std::nullopt);
  // A directory cannot be replaced by the file: the failure says so and no
  // temporary file is left behind.
  EXPECT_NE(KeepMessage(dir.path(), "fix(b): c\n\n"), std::nullopt);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"TIJIAO_KEPT_MSG"});
}

TEST(KeptMessage, AGitDirectoryThatCannotBeWrittenIsAFailureNamingIt) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::string missing = dir.path() + "/no-such-dir";
  MaybeFailure failure = KeepMessage(missing, "fix(b): c\n\n");
  ASSERT_NE(failure, std::nullopt);
  EXPECT_NE(failure->text.find(missing), std::string::npos) << failure->text;
}

}  // namespace
