#include "platform/private_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <unistd.h>

int CreatePrivateFile(const std::string& path) {
  return open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

int RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0 ? 0 : errno; }

int SyncFile(int fd) { return fsync(fd) == 0 ? 0 : errno; }

int RenameOver(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int PlaceFileNew(const std::string& from, const std::string& to) {
  int placed = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  // A file system that cannot say whether the name is taken (some network
  // and FUSE ones): link() fails on a taken name everywhere.
  if (placed != 0 && (errno == EINVAL || errno == ENOSYS)) {
    placed = link(from.c_str(), to.c_str());
    if (placed == 0) (void)unlink(from.c_str());  // the target holds it; at worst a second name
  }
  return placed == 0 ? 0 : errno;
}

bool SystemRandom(uint32_t* value) {
  return getrandom(value, sizeof *value, 0) == static_cast<ssize_t>(sizeof *value);
}

std::string DefaultTempDir() { return "/tmp"; }

int IgnoreFileSizeSignal(SavedSignal* saved) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  return sigaction(SIGXFSZ, &ignore, &saved->action) == 0 ? 0 : errno;
}

int RestoreFileSizeSignal(const SavedSignal& saved) {
  return sigaction(SIGXFSZ, &saved.action, nullptr) == 0 ? 0 : errno;
}
