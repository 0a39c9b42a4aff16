#include "base/subprocess.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// posix_spawn's set-up calls report failure by their result, not errno.
class SpawnActions {
 public:
  SpawnActions() : error_(posix_spawn_file_actions_init(&actions_)), initialised_(error_ == 0) {}
  ~SpawnActions() {
    if (initialised_) (void)posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;

  void Open(int fd, const char* path, int flags) {
    if (!error_) error_ = posix_spawn_file_actions_addopen(&actions_, fd, path, flags, 0);
  }
  void Dup(int from, int to) {
    if (!error_) error_ = posix_spawn_file_actions_adddup2(&actions_, from, to);
  }
  void CloseFrom(int fd) {
    if (!error_) error_ = posix_spawn_file_actions_addclosefrom_np(&actions_, fd);
  }
  int error() const { return error_; }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  int error_;
  bool initialised_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() : error_(posix_spawnattr_init(&attr_)), initialised_(error_ == 0) {}
  ~SpawnAttributes() {
    if (initialised_) (void)posix_spawnattr_destroy(&attr_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  void SetMask(const sigset_t& mask) {
    if (!error_) error_ = posix_spawnattr_setsigmask(&attr_, &mask);
    if (!error_) error_ = posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK);
  }
  int error() const { return error_; }
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
  int error_;
  bool initialised_;
};

}  // namespace

Child::~Child() {
  if (!running()) return;
  Signal(SIGTERM);
  int status;
  (void)Reap(&status, true);
}

void Child::Signal(int sig) {
  if (running()) (void)kill(pid_, sig);
}

bool Child::Reap(int* status, bool block) {
  if (!running()) return false;
  for (;;) {
    pid_t got = waitpid(pid_, status, block ? 0 : WNOHANG);
    if (got == pid_) {
      pid_ = -1;
      return true;
    }
    if (got == 0) return false;
    if (errno == EINTR) continue;
    // ECHILD: someone else reaped it; there is nothing left to wait for.
    pid_ = -1;
    *status = 0;
    return true;
  }
}

MaybeFailure SpawnChild(const std::string& program, const std::vector<std::string>& argv,
                        int output_fd, bool errors_too, const sigset_t& mask, Child* child) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  SpawnActions actions;
  actions.Open(STDIN_FILENO, "/dev/null", O_RDONLY);
  actions.Dup(output_fd, STDOUT_FILENO);
  if (errors_too)
    actions.Dup(output_fd, STDERR_FILENO);
  else
    actions.Open(STDERR_FILENO, "/dev/null", O_WRONLY);
  // Descriptors the caller left open without close-on-exec are not the child's.
  actions.CloseFrom(STDERR_FILENO + 1);
  if (actions.error()) return SystemFailure("posix_spawn_file_actions", program, actions.error());
  SpawnAttributes attributes;
  attributes.SetMask(mask);
  if (attributes.error()) return SystemFailure("posix_spawnattr", program, attributes.error());

  pid_t pid;
  int error =
      posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), args.data(), environ);
  if (error != 0) return SystemFailure("fork/exec", program, error);
  child->pid_ = pid;
  return std::nullopt;
}

MaybeFailure OpenPipe(const std::string& for_program, int* read_end, int* write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return SystemFailure("pipe", for_program, errno);
  // Only our end: the child's end is a separate open file and stays blocking.
  int flags = fcntl(fds[0], F_GETFL);
  if (flags < 0 || fcntl(fds[0], F_SETFL, flags | O_NONBLOCK) < 0) {
    int error = errno;
    close(fds[0]);
    close(fds[1]);
    return SystemFailure("pipe", for_program, error);
  }
  *read_end = fds[0];
  *write_end = fds[1];
  return std::nullopt;
}
