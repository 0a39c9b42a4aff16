#include "commit/temp_file.h"

#include <errno.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "base/path.h"
#include "base/write_all.h"
#include "platform/private_file.h"

std::string TempDir() {
  const char* dir = getenv("TMPDIR");
  return dir && *dir ? dir : DefaultTempDir();
}

uint32_t RandomName() {
  uint32_t value;
  if (SystemRandom(&value)) return value;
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
    fd = CreatePrivateFile(path);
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
  if (int error = RemoveFile(path_); error != 0 && error != ENOENT)
    failure = SystemFailure("remove", path_, error);
  path_.clear();
  return failure;
}

MaybeFailure TempFile::Replace(const std::string& target) {
  if (int error = SyncFile(fd_.get())) return SystemFailure("fsync", path_, error);
  if (int error = RenameOver(path_, target)) return SystemFailure("rename", path_, error);
  fd_.Close();
  path_.clear();
  return std::nullopt;
}

MaybeFailure TempFile::PlaceNew(const std::string& target, bool* taken) {
  *taken = false;
  if (int error = SyncFile(fd_.get())) return SystemFailure("fsync", path_, error);
  if (int error = PlaceFileNew(path_, target)) {
    *taken = error == EEXIST;
    return SystemFailure("rename", path_, error);
  }
  fd_.Close();
  path_.clear();
  return std::nullopt;
}

MaybeFailure WriteContent(const TempFile& file, std::string_view content) {
  SavedSignal saved;
  if (int error = IgnoreFileSizeSignal(&saved)) return SystemFailure("sigaction", "SIGXFSZ", error);
  errno = 0;
  bool written = WriteAll(file.fd(), content);
  int error = errno;
  if (!written) {
    (void)RestoreFileSizeSignal(saved);  // the write's failure is the one to tell
    return SystemFailure("write", file.path(), error);
  }
  if (int restore_error = RestoreFileSizeSignal(saved))
    return SystemFailure("sigaction", "SIGXFSZ", restore_error);
  return std::nullopt;
}
