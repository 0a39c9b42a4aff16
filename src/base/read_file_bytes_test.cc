// ReadWholeFile on Windows, where the C runtime reads in text mode unless
// told otherwise and takes paths in the ANSI code page; built by the Windows
// build alone (cmake/Windows.cmake).

#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/read_file.h"

namespace {

namespace fs = std::filesystem;

// A message as an editor on Windows leaves it: CR LF line ends, a Ctrl-Z
// inside (text mode ends the file there) and a CR of its own at the end;
// in a folder and a file named in Chinese, as under a Chinese user name.
TEST(ReadWholeFileBytes, EveryByteAsStoredUnderANameOutsideTheCodePage) {
  fs::path dir = fs::temp_directory_path() / L"提交-读取";
  fs::create_directories(dir);
  fs::path file = dir / L"COMMIT_EDITMSG-张三";
  const std::string bytes = "feat(界面): 提交\r\n\r\nbody\x1a more\r\n\r";
  std::ofstream(file, std::ios::binary) << bytes;

  std::string read;
  struct stat info = {};
  std::u8string name = file.u8string();
  EXPECT_EQ(ReadWholeFile(reinterpret_cast<const char*>(name.c_str()), &read, &info), std::nullopt);
  EXPECT_EQ(read, bytes);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  fs::remove_all(dir);
}

TEST(ReadWholeFileBytes, AMissingFileIsNamedInTheFailure) {
  std::string path = (fs::temp_directory_path() / "tijiao-no-such-file").string();
  std::string read;
  struct stat info = {};
  MaybeFailure failure = ReadWholeFile(path.c_str(), &read, &info);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->text, "open " + path + ": " + strerror(ENOENT));
}

}  // namespace
