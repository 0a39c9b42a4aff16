// windows.h first: aclapi.h needs its types.
// clang-format off
#include <windows.h>
#include <aclapi.h>
// clang-format on

#include "platform/private_file.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <io.h>
#include <sddl.h>

#include <filesystem>
#include <string>

#include "platform/windows/wide.h"

namespace {

// The user this process runs as.
std::string CurrentUserSid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  (void)GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
  CloseHandle(token);
  wchar_t* sid = nullptr;
  EXPECT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid));
  std::string text = Utf8(sid);
  LocalFree(sid);
  return text;
}

// What mode 0600 is on Linux: a DACL that takes nothing from the folder
// and lets this user alone in.
TEST(WindowsPrivateFile, OnlyThisUserIsLetIn) {
  std::string path = (std::filesystem::temp_directory_path() /
                      ("tijiao-dacl-" + std::to_string(GetCurrentProcessId())))
                         .string();
  int fd = CreatePrivateFile(path);
  ASSERT_GE(fd, 0) << strerror(errno);

  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(Utf16(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, &dacl, nullptr, &descriptor),
            ERROR_SUCCESS);
  ASSERT_NE(dacl, nullptr);  // a null DACL would let everyone in
  // Windows keeps the one entry given. Wine keeps the file's rights as its
  // Unix mode (0600 here) and reads them back as the owner's entry beside
  // one for SYSTEM, which may do anything on Windows anyway: none other.
  bool user_let_in = false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    wchar_t* sid = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidW(&allowed->SidStart, &sid));
    std::string who = Utf8(sid);
    LocalFree(sid);
    if (who == CurrentUserSid()) {
      user_let_in = (allowed->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS;
    } else {
      EXPECT_EQ(who, "S-1-5-18") << "let in as well";  // LocalSystem
    }
  }
  EXPECT_TRUE(user_let_in);
  LocalFree(descriptor);

  // Not handed to the programs this one starts (O_CLOEXEC's part).
  DWORD flags = 0;
  ASSERT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &flags));
  EXPECT_FALSE(flags & HANDLE_FLAG_INHERIT);
  _close(fd);
  EXPECT_EQ(RemoveFile(path), 0);
}

TEST(WindowsPrivateFile, TextCrossesTheApiEdgeWhole) {
  const std::string text = "提交 ü 😀";
  EXPECT_EQ(Utf8(Utf16(text)), text);
  EXPECT_EQ(Utf16(text).size(), 7u);               // the emoji is a surrogate pair
  EXPECT_EQ(Utf8(Utf16("\xff")), "\xef\xbf\xbd");  // not UTF-8: one U+FFFD
  EXPECT_EQ(ErrnoOf(ERROR_FILE_EXISTS), EEXIST);
  EXPECT_EQ(ErrnoOf(ERROR_PATH_NOT_FOUND), ENOENT);
  EXPECT_EQ(ErrnoOf(ERROR_DISK_FULL), ENOSPC);
}

// A name that is not ASCII, in a folder of that kind: made and removed by
// that name (the UTF-16 form), not by the ANSI code page's rendering.
TEST(WindowsPrivateFile, NamesOutsideTheCodePage) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / L"提交-目录";
  std::filesystem::create_directories(dir);
  std::string path = Utf8((dir / L"消息-ü").wstring());
  int fd = CreatePrivateFile(path);
  ASSERT_GE(fd, 0) << strerror(errno);
  _close(fd);
  EXPECT_TRUE(std::filesystem::exists(dir / L"消息-ü"));
  EXPECT_EQ(RemoveFile(path), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / L"消息-ü"));
  std::filesystem::remove(dir);
}

}  // namespace
