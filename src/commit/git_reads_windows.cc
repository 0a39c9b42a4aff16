// The commit-msg check's reads of git on Windows: git found on PATH as
// FindProgram finds it and run through the platform layer's ChildProcess,
// its answer taken as on Linux. A git that cannot be found or started, or
// that fails, answers nothing, as there.

#include <stdlib.h>

#include "base/program_lookup.h"
#include "commit/git_reads.h"
#include "platform/windows/program_output.h"

namespace {

std::optional<std::string> GitOutput(const std::vector<std::string>& args) {
  std::string git;
  if (FindProgram("git", getenv("PATH"), &git)) return std::nullopt;
  return ProgramOutput(git, args);
}

}  // namespace

std::optional<std::string> GitCleanupConfig() { return GitOutput(GitCleanupConfigArguments()); }

std::optional<std::string> HeadMessage() {
  std::optional<std::string> commit = GitOutput(HeadCommitObjectArguments());
  if (!commit) return std::nullopt;
  return std::string(MessageOfCommitObject(*commit));
}
