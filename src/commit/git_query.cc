#include "commit/git_query.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/program_lookup.h"
#include "base/subprocess.h"
#include "base/unique_fd.h"

std::optional<std::string> GitOutput(const std::vector<std::string>& args) {
  std::string git;
  if (FindProgram("git", getenv("PATH"), &git)) return std::nullopt;
  std::vector<std::string> argv = {"git"};
  argv.insert(argv.end(), args.begin(), args.end());

  int read_end, write_end;
  if (OpenPipe(git, &read_end, &write_end)) return std::nullopt;
  UniqueFd from_git(read_end), to_git(write_end);
  // Nothing else is waited for here, so the read end may as well block.
  int flags = fcntl(from_git.get(), F_GETFL);
  if (flags < 0 || fcntl(from_git.get(), F_SETFL, flags & ~O_NONBLOCK) < 0) return std::nullopt;
  sigset_t mask;
  if (sigprocmask(SIG_BLOCK, nullptr, &mask) != 0) return std::nullopt;
  Child child;
  if (SpawnChild(git, argv, to_git.get(), false, mask, &child)) return std::nullopt;
  to_git.Close();  // so the pipe ends when git does

  std::string output;
  char chunk[65536];
  bool read_failed = false;
  for (;;) {
    ssize_t n = read(from_git.get(), chunk, sizeof chunk);
    if (n > 0) {
      output.append(chunk, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    read_failed = n < 0;
    break;
  }
  from_git.Close();
  int status;
  if (!child.Reap(&status, true) || read_failed) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}
