#include "commit/temp_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <array>

#include "commit/path.h"

namespace {

constexpr std::array<int, 4> kCleanupSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The one file that the signal handler removes. Only ever changed with the
// cleanup signals blocked, so the handler sees it whole or not at all.
const char* volatile pending_path = nullptr;
struct sigaction saved_actions[kCleanupSignals.size()];
bool handler_installed[kCleanupSignals.size()];

extern "C" void RemovePendingAndDie(int sig) {
  int saved_errno = errno;
  if (const char* path = pending_path) unlink(path);
  // SA_RESETHAND has put back the default action; the signal stays blocked
  // until the handler returns and is delivered again then.
  (void)raise(sig);
  errno = saved_errno;
}

sigset_t CleanupSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kCleanupSignals) sigaddset(&set, sig);
  return set;
}

// Installs the handler for each cleanup signal that is not ignored: a signal
// the caller chose to ignore stays ignored.
void InstallHandlers() {
  for (size_t i = 0; i < kCleanupSignals.size(); ++i) {
    struct sigaction action = {};
    action.sa_handler = RemovePendingAndDie;
    action.sa_flags = SA_RESETHAND;
    sigfillset(&action.sa_mask);
    handler_installed[i] = false;
    if (sigaction(kCleanupSignals[i], nullptr, &saved_actions[i]) != 0 ||
        saved_actions[i].sa_handler == SIG_IGN)
      continue;
    handler_installed[i] = sigaction(kCleanupSignals[i], &action, nullptr) == 0;
  }
}

void RestoreHandlers() {
  for (size_t i = 0; i < kCleanupSignals.size(); ++i) {
    if (handler_installed[i]) sigaction(kCleanupSignals[i], &saved_actions[i], nullptr);
    handler_installed[i] = false;
  }
}

}  // namespace

std::string TempDir() {
  const char* dir = getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

uint32_t RandomName() {
  uint32_t value;
  if (getrandom(&value, sizeof value, 0) == static_cast<ssize_t>(sizeof value)) return value;
  // No system randomness: the names only need to differ, and O_EXCL keeps a
  // guessed name from being used.
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  static uint32_t counter = 0;
  return static_cast<uint32_t>(now.tv_nsec) * 2654435761u ^ static_cast<uint32_t>(getpid()) ^
         ++counter;
}

MaybeFailure CreateTempFile(std::string_view dir, std::string_view prefix,
                            uint32_t (*next_random)(), TempFile* file) {
  sigset_t cleanup = CleanupSignalSet(), old_mask;
  // Block the signals so the file cannot exist unregistered, not even for the
  // instant between open and registration.
  sigprocmask(SIG_BLOCK, &cleanup, &old_mask);
  InstallHandlers();
  std::string path;
  int fd = -1, error = 0;
  for (int i = 0; i < kTempNameTries; ++i) {
    path = JoinPath(dir, std::string(prefix) + std::to_string(next_random()));
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) break;
  }
  error = errno;
  if (fd < 0) {
    RestoreHandlers();
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    if (error == EEXIST)
      return Failure{"open " + JoinPath(dir, std::string(prefix) + "*") + ": all " +
                     std::to_string(kTempNameTries) + " names tried are taken"};
    return SystemFailure("open", path, error);
  }
  file->fd = fd;
  file->path = std::move(path);
  pending_path = file->path.c_str();
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  return std::nullopt;
}

MaybeFailure RemoveTempFile(TempFile* file) {
  if (file->fd < 0 && file->path.empty()) return std::nullopt;
  // Nothing is read back through the descriptor, so a failed close loses
  // nothing; only a file left behind is worth reporting.
  if (file->fd >= 0) close(file->fd);
  file->fd = -1;

  sigset_t cleanup = CleanupSignalSet(), old_mask;
  sigprocmask(SIG_BLOCK, &cleanup, &old_mask);
  MaybeFailure failure;
  if (unlink(file->path.c_str()) != 0 && errno != ENOENT)
    failure = SystemFailure("remove", file->path, errno);
  pending_path = nullptr;
  RestoreHandlers();
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  file->path.clear();
  return failure;
}
