#include "commit/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Reads |fd| to its end into |output|.
void ReadAll(int fd, std::string* output) {
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    output->append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace

MaybeFailure RunProgram(const std::string& program, const std::vector<std::string>& argv,
                        std::string* output, int* exit_status) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return SystemFailure("pipe", program, errno);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  // Descriptors the caller left open without close-on-exec are not git's.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  pid_t pid;
  int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (error != 0) {
    close(pipe_fds[0]);
    return SystemFailure("fork/exec", program, error);
  }

  ReadAll(pipe_fds[0], output);
  close(pipe_fds[0]);

  int status;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return SystemFailure("wait", program, errno);
  }
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    return Failure{program + ": killed by signal " + std::to_string(sig) + " (" + strsignal(sig) +
                   ")"};
  }
  *exit_status = WEXITSTATUS(status);
  return std::nullopt;
}
