#include "platform/windows/program_output.h"

#include "platform/windows/child_process.h"
#include "platform/windows/wide.h"

std::optional<std::string> ProgramOutput(const std::string& program,
                                         const std::vector<std::string>& args) {
  std::vector<std::wstring> argv = {Utf16(program)};
  for (const std::string& arg : args) argv.push_back(Utf16(arg));
  ChildProcess child;
  if (child.Start(argv[0], argv, ChildProcess::Errors::kDiscarded) != 0) return std::nullopt;
  std::string output;
  DWORD status = 1;
  // As on Linux, git is waited for as long as it takes: a read that hangs
  // is git's (a lock, a credential prompt) and Ctrl-C ends both.
  if (!child.Wait(INFINITE, &output, nullptr, &status) || status != 0) return std::nullopt;
  return output;
}
