// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/windows/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/wide.h"

namespace {

// The arguments that quoting gets wrong in the usual ways: spaces, quotes,
// backslashes before a quote or at the end, nothing at all, and text that
// is not ASCII (a message file under a Chinese user name).
const std::vector<std::wstring> kArguments = {
    L"commit",
    L"",
    L"a b",
    L"tab\there",
    L"say \"hi\"",
    L"\"",
    L"ends in a backslash\\",
    L"C:\\Users\\张三\\AppData\\Local\\Temp\\git_commit_123",
    L"C:\\dir with space\\",
    L"\\\\server\\share\\x",
    L"a\\\\\"b",
    L"\\\"",
    L"-F",
    L"--cleanup=strip",
    L"提交 信息",
    L"%PATH% & | < > ^",
};

TEST(CommandLine, SplitsBackByTheSystemsRules) {
  std::vector<std::wstring> argv = {L"C:\\Program Files\\Git\\cmd\\git.exe"};
  argv.insert(argv.end(), kArguments.begin(), kArguments.end());
  std::wstring line = CommandLineOf(argv);
  int count = 0;
  wchar_t** split = CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(split, nullptr);
  ASSERT_EQ(static_cast<size_t>(count), argv.size()) << Utf8(line);
  for (int i = 0; i < count; ++i) EXPECT_EQ(Utf8(split[i]), Utf8(argv[i])) << Utf8(line);
  LocalFree(split);
}

TEST(CommandLine, PlainArgumentsStayAsTheyAre) {
  EXPECT_EQ(Utf8(CommandLineOf({L"git", L"commit", L"-F", L"C:\\t\\m"})),
            "\"git\" commit -F C:\\t\\m");
  EXPECT_EQ(Utf8(CommandLineOf({L"git", L"a\\\"b", L"x\\"})), "\"git\" \"a\\\\\\\"b\" x\\");
}

// What a real child's C runtime makes of it (argv_echo.exe, built beside
// this test), started as git is to be started: CreateProcessW, no shell.
TEST(CommandLine, AChildGetsEachArgumentWhole) {
  wchar_t self[MAX_PATH];
  DWORD size = GetModuleFileNameW(nullptr, self, MAX_PATH);
  ASSERT_GT(size, 0u);
  std::wstring echo(self, size);
  echo = echo.substr(0, echo.find_last_of(L"\\/") + 1) + L"argv_echo.exe";
  std::vector<std::wstring> argv = {echo};
  argv.insert(argv.end(), kArguments.begin(), kArguments.end());
  std::wstring line = CommandLineOf(argv);

  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  startup.hStdInput = INVALID_HANDLE_VALUE;
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(CreateProcessW(echo.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &startup, &process))
      << GetLastError();
  CloseHandle(write_end);
  std::string output;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0)
    output.append(buffer, got);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  CloseHandle(read_end);

  EXPECT_EQ(status, 0u);
  std::string expected;
  for (const std::wstring& argument : kArguments) {
    expected += '[';  // in steps: g++ 12 warns falsely (-Wrestrict) of "[" + ...
    expected += Utf8(argument);
    expected += "]\n";
  }
  EXPECT_EQ(output, expected) << Utf8(line);
}

}  // namespace
