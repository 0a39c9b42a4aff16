#include "platform/private_file.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A folder of its own under the system's temporary folder, removed with all
// it holds at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    static int made = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("tijiao-platform-" + std::to_string(getpid()) + "-" + std::to_string(++made));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directory(path_);
  }
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  std::string File(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::string Content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

TEST(PrivateFile, IsMadeOnlyWhereNothingIs) {
  ScratchFolder scratch;
  std::string path = scratch.File("message");
  int fd = CreatePrivateFile(path);
  ASSERT_GE(fd, 0) << strerror(errno);
  ASSERT_EQ(write(fd, "a\r\nb", 4), 4);  // bytes as they are: no text mode
  ASSERT_EQ(SyncFile(fd), 0);
  EXPECT_EQ(Content(path), "a\r\nb");  // readable by name while it is open, as git reads it

  errno = 0;
  EXPECT_EQ(CreatePrivateFile(path), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(Content(path), "a\r\nb");  // the one there is left alone

  close(fd);
  EXPECT_EQ(RemoveFile(path), 0);
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(RemoveFile(path), ENOENT);
}

TEST(PrivateFile, FailsInAFolderThatIsNotThere) {
  ScratchFolder scratch;
  errno = 0;
  EXPECT_EQ(CreatePrivateFile(scratch.File("none") + "/message"), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(PrivateFile, RenameOverReplacesAndPlaceNewRefusesATakenName) {
  ScratchFolder scratch;
  std::string made = scratch.File("made"), target = scratch.File("target");
  std::ofstream(target, std::ios::binary) << "old";
  int fd = CreatePrivateFile(made);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "new", 3), 3);

  // Taken: neither file changes.
  EXPECT_EQ(PlaceFileNew(made, target), EEXIST);
  EXPECT_EQ(Content(target), "old");
  EXPECT_EQ(Content(made), "new");

  // Free: the file moves there, and its first name is gone.
  std::string free_name = scratch.File("free");
  EXPECT_EQ(PlaceFileNew(made, free_name), 0);
  EXPECT_EQ(Content(free_name), "new");
  EXPECT_FALSE(Exists(made));

  // Over a taken name, while still open.
  EXPECT_EQ(RenameOver(free_name, target), 0);
  EXPECT_EQ(Content(target), "new");
  EXPECT_FALSE(Exists(free_name));
  close(fd);
}

TEST(PrivateFile, TempDirIsAFolderWithoutATrailingSeparator) {
  std::string dir = DefaultTempDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(std::filesystem::is_directory(dir)) << dir;
  if (dir.size() > 3) {
    EXPECT_NE(dir.back(), '\\');
  }
}

TEST(PrivateFile, RandomNumbersDiffer) {
  uint32_t first = 0, second = 0, third = 0;
  if (getenv("TIJIAO_OLD_KERNEL")) {
    // No getrandom before Linux 3.17: none is given, and the caller draws
    // its names another way.
    EXPECT_FALSE(SystemRandom(&first));
    return;
  }
  ASSERT_TRUE(SystemRandom(&first) && SystemRandom(&second) && SystemRandom(&third));
  EXPECT_FALSE(first == second && second == third);  // one in 2^64 by chance
}

}  // namespace
