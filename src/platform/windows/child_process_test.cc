// clang-format off
#include <windows.h>
// clang-format on

#include "platform/windows/child_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// child_helper.exe, built beside this test.
std::wstring Helper() {
  wchar_t self[MAX_PATH];
  DWORD size = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, size);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"child_helper.exe";
}

struct HelperRun {
  bool ended = false;
  DWORD code = 0;
  std::string output, errors;
};

HelperRun RunHelper(const std::vector<std::wstring>& args, ChildProcess::Errors errors,
                    DWORD timeout_ms = 60000) {
  std::vector<std::wstring> argv = {Helper()};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess child;
  HelperRun run;
  EXPECT_EQ(child.Start(Helper(), argv, errors), 0u);
  run.ended = child.Wait(timeout_ms, &run.output, &run.errors, &run.code);
  return run;
}

TEST(ChildProcess, StatusAndStreamsWhereAsked) {
  struct Case {
    ChildProcess::Errors errors;
    const char* code;
    DWORD status;
    std::string output, apart;
  } cases[] = {
      {ChildProcess::Errors::kApart, "0", 0, "out", "err"},
      {ChildProcess::Errors::kApart, "3", 3, "out", "err"},
      {ChildProcess::Errors::kWithOutput, "255", 255, "outerr", ""},
      {ChildProcess::Errors::kDiscarded, "1", 1, "out", ""},
  };
  for (const Case& c : cases) {
    HelperRun run = RunHelper({L"exit", std::wstring(c.code, c.code + strlen(c.code))}, c.errors);
    EXPECT_TRUE(run.ended) << c.code;
    EXPECT_EQ(run.code, c.status);
    EXPECT_EQ(run.output, c.output) << c.code;
    EXPECT_EQ(run.errors, c.apart) << c.code;
  }
}

// Far more than a pipe holds, on both at once: read as they fill, neither
// waits on the other.
TEST(ChildProcess, MuchOnBothPipesAtOnce) {
  HelperRun run = RunHelper({L"flood", L"2000000"}, ChildProcess::Errors::kApart);
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.code, 0u);
  EXPECT_EQ(run.output.size(), 2000000u);
  EXPECT_EQ(run.errors.size(), 2000000u);
}

TEST(ChildProcess, ADeadlinePassesAndTheChildIsEnded) {
  std::vector<std::wstring> argv = {Helper(), L"sleep"};
  ChildProcess child;
  ASSERT_EQ(child.Start(Helper(), argv, ChildProcess::Errors::kApart), 0u);
  std::string output, errors;
  DWORD code = 0;
  ULONGLONG began = GetTickCount64();
  EXPECT_FALSE(child.Wait(300, &output, &errors, &code));
  EXPECT_LT(GetTickCount64() - began, 5000u);
  child.Terminate(137);
  EXPECT_TRUE(child.Wait(INFINITE, &output, &errors, &code));
  EXPECT_EQ(code, 137u);
}

// A process the child leaves running holds the output pipe: the wait ends
// with the child all the same, and the leftover is ended with the job.
TEST(ChildProcess, NothingItStartedOutlivesIt) {
  std::vector<std::wstring> argv = {Helper(), L"leave", Helper()};
  DWORD left_pid = 0;
  {
    ChildProcess child;
    ASSERT_EQ(child.Start(Helper(), argv, ChildProcess::Errors::kApart), 0u);
    std::string output, errors;
    DWORD code = 1;
    ULONGLONG began = GetTickCount64();
    ASSERT_TRUE(child.Wait(60000, &output, &errors, &code));
    EXPECT_LT(GetTickCount64() - began, 30000u);
    EXPECT_EQ(code, 0u);
    left_pid = strtoul(output.c_str(), nullptr, 10);
    ASSERT_NE(left_pid, 0u) << output;
    HANDLE left = OpenProcess(SYNCHRONIZE, FALSE, left_pid);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(WaitForSingleObject(left, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // still running
    CloseHandle(left);
  }
  HANDLE left = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, left_pid);
  if (left) {
    EXPECT_EQ(WaitForSingleObject(left, 10000), WAIT_OBJECT_0);  // ended with the job
    TerminateProcess(left, 1);  // should it not have: not left to hold the run up
    CloseHandle(left);
  }
}

// An inheritable handle of ours that is not one of the three stays ours.
TEST(ChildProcess, HandsOnNoOtherHandle) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE event = CreateEventW(&inherit, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  wchar_t hex[32];
  swprintf(hex, 32, L"%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(event)));
  HelperRun run = RunHelper({L"handle", hex}, ChildProcess::Errors::kApart);
  EXPECT_EQ(run.output, "absent");
  CloseHandle(event);
}

TEST(ChildProcess, AProgramThatIsNotThereIsAnError) {
  ChildProcess child;
  EXPECT_EQ(child.Start(L"C:\\no\\such\\git.exe", {L"C:\\no\\such\\git.exe"},
                        ChildProcess::Errors::kApart),
            static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
