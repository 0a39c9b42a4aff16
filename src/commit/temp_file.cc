#include "commit/temp_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include "base/path.h"
#include "base/write_all.h"

std::string TempDir() {
  const char* dir = getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

uint32_t RandomName() {
  uint32_t value;
  if (getrandom(&value, sizeof value, 0) == static_cast<ssize_t>(sizeof value)) return value;
  // No system randomness: the names only need to differ, and O_EXCL keeps a
  // guessed name from being used.
  struct timespec now = {};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) now.tv_nsec = 0;  // the counter still differs
  static uint32_t counter = 0;
  return static_cast<uint32_t>(now.tv_nsec) * 2654435761u ^ static_cast<uint32_t>(getpid()) ^
         ++counter;
}

MaybeFailure CreateTempFile(std::string_view dir, std::string_view prefix,
                            uint32_t (*next_random)(), TempFile* file) {
  std::string path;
  int fd = -1;
  for (int i = 0; i < kTempNameTries; ++i) {
    path = JoinPath(dir, std::string(prefix) + std::to_string(next_random()));
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd < 0) {
    if (errno == EEXIST)
      return Failure{"open " + JoinPath(dir, std::string(prefix) + "*") + ": all " +
                     std::to_string(kTempNameTries) + " names tried are taken"};
    return SystemFailure("open", path, errno);
  }
  file->fd_ = UniqueFd(fd);
  file->path_ = std::move(path);
  return std::nullopt;
}

MaybeFailure TempFile::Remove() {
  fd_.Close();
  if (path_.empty()) return std::nullopt;
  MaybeFailure failure;
  if (unlink(path_.c_str()) != 0 && errno != ENOENT)
    failure = SystemFailure("remove", path_, errno);
  path_.clear();
  return failure;
}

MaybeFailure TempFile::Replace(const std::string& target) {
  if (fsync(fd_.get()) != 0) return SystemFailure("fsync", path_, errno);
  if (rename(path_.c_str(), target.c_str()) != 0) return SystemFailure("rename", path_, errno);
  fd_.Close();
  path_.clear();
  return std::nullopt;
}

MaybeFailure TempFile::PlaceNew(const std::string& target, bool* taken) {
  *taken = false;
  if (fsync(fd_.get()) != 0) return SystemFailure("fsync", path_, errno);
  int placed = renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  // A file system that cannot say whether the name is taken (some network
  // and FUSE ones): link() fails on a taken name everywhere.
  if (placed != 0 && (errno == EINVAL || errno == ENOSYS)) {
    placed = link(path_.c_str(), target.c_str());
    if (placed == 0) (void)unlink(path_.c_str());  // the target holds it; at worst a second name
  }
  if (placed != 0) {
    *taken = errno == EEXIST;
    return SystemFailure("rename", path_, errno);
  }
  fd_.Close();
  path_.clear();
  return std::nullopt;
}

MaybeFailure WriteContent(const TempFile& file, std::string_view content) {
  struct sigaction ignore = {}, saved;
  ignore.sa_handler = SIG_IGN;
  if (sigaction(SIGXFSZ, &ignore, &saved) != 0) return SystemFailure("sigaction", "SIGXFSZ", errno);
  errno = 0;
  bool written = WriteAll(file.fd(), content);
  int error = errno;
  if (!written) {
    (void)sigaction(SIGXFSZ, &saved, nullptr);  // the write's failure is the one to tell
    return SystemFailure("write", file.path(), error);
  }
  if (sigaction(SIGXFSZ, &saved, nullptr) != 0) return SystemFailure("sigaction", "SIGXFSZ", errno);
  return std::nullopt;
}
