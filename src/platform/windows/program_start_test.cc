#include "platform/program_start.h"

// clang-format off
#include <windows.h>
// clang-format on
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <stdio.h>

#include <string>

#include "platform/windows/wide.h"

namespace {

TEST(ProgramPathForRole, IsTheNameTheRolesAreChosenBy) {
  struct Case {
    const char* argv0;
    const char* path;
  } cases[] = {
      {"C:\\repo\\.git\\hooks\\commit-msg.exe", "C:/repo/.git/hooks/commit-msg"},
      {"commit-msg.EXE", "commit-msg"},
      {"C:/bin/tijiao-commit-msg.Exe", "C:/bin/tijiao-commit-msg"},
      {"commit-msg", "commit-msg"},  // as git's sh may start it
      {"\\\\server\\share\\pre-receive.d\\check.exe", "//server/share/pre-receive.d/check"},
      // Only the name's own ending goes, and only ".exe": a folder named
      // so, or a name that is nothing but the ending, stays.
      {"C:\\x.exe\\tijiao", "C:/x.exe/tijiao"},
      {"C:\\bin\\.exe", "C:/bin/.exe"},
      {"tijiao.com", "tijiao.com"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgramPathForRole(c.argv0), c.path) << c.argv0;
}

// The message file's path in the report is one the user can type back.
TEST(AbsolutePath, IsTheFullPathInTheWorkingDirectory) {
  wchar_t dir[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, dir), 0u);
  std::string cwd = Utf8(dir);
  if (cwd.back() != '\\') cwd += '\\';
  EXPECT_EQ(AbsolutePath("msg.txt"), cwd + "msg.txt");
  EXPECT_EQ(AbsolutePath("./提交.txt"), cwd + "提交.txt");
  EXPECT_EQ(AbsolutePath("sub/msg.txt"), cwd + "sub\\msg.txt");
  EXPECT_EQ(AbsolutePath("C:\\a\\b.txt"), "C:\\a\\b.txt");
  // Rooted but on no drive: on the working directory's.
  EXPECT_EQ(AbsolutePath("\\a\\b.txt"), cwd.substr(0, 2) + "\\a\\b.txt");
  EXPECT_EQ(AbsolutePath(""), "");
}

// The C runtime opens them in text mode; the program writes bytes.
TEST(UseBinaryStandardStreams, SetsEachToBinary) {
  for (int fd = 0; fd <= 2; ++fd) (void)_setmode(fd, _O_TEXT);
  UseBinaryStandardStreams();
  for (int fd = 0; fd <= 2; ++fd) EXPECT_EQ(_setmode(fd, _O_BINARY), _O_BINARY) << fd;
}

}  // namespace
