#include "commit/git_commit.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "commit/git_lookup.h"
#include "commit/process.h"
#include "commit/temp_file.h"
#include "questionnaire/console_writer.h"
#include "questionnaire/white_space.h"

namespace {

// Writes the whole message into the file. A file-size limit would otherwise
// end the process by SIGXFSZ in the middle of the write; with the signal
// ignored for the write the limit comes back as an error to report.
MaybeFailure WriteMessage(const TempFile& file, std::string_view message) {
  struct sigaction ignore = {}, saved;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &saved);
  errno = 0;
  bool written = WriteAll(file.fd, message);
  int error = errno;
  sigaction(SIGXFSZ, &saved, nullptr);
  if (!written) return SystemFailure("write", file.path, error);
  return std::nullopt;
}

// git's argument list, argument zero included:
// git commit [--amend] [-S] -F message_path.
std::vector<std::string> GitArgv(bool amend, bool sign, const std::string& message_path) {
  std::vector<std::string> argv = {"git", "commit"};
  if (amend) argv.push_back("--amend");
  if (sign) argv.push_back("-S");
  argv.push_back("-F");
  argv.push_back(message_path);
  return argv;
}

}  // namespace

MaybeFailure GitCommit(std::string_view message, bool amend, bool sign, int* git_status) {
  TempFile file;
  if (MaybeFailure failure = CreateTempFile(TempDir(), "git_commit_", RandomName, &file))
    return failure;

  std::string git_output;
  MaybeFailure failure = WriteMessage(file, message);
  if (!failure) {
    std::string git;
    failure = FindProgram("git", getenv("PATH"), &git);
    if (!failure)
      failure = RunProgram(git, GitArgv(amend, sign, file.path), &git_output, git_status);
  }
  // git has ended, so the file goes before anything is printed: a reader
  // that has gone away must not be able to stop us before it is removed.
  MaybeFailure removed = RemoveTempFile(&file);
  if (failure) return failure;

  std::string shown(TrimSpace(git_output));
  shown += '\n';
  WriteAll(STDOUT_FILENO, shown);
  return removed;
}
