#include "base/read_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "base/unique_fd.h"

MaybeFailure ReadWholeFile(const char* path, std::string* content, struct stat* info) {
  UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return SystemFailure("open", path, errno);
  if (fstat(fd.get(), info) != 0) return SystemFailure("stat", path, errno);
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd.get(), chunk, sizeof chunk);
    if (n > 0) {
      content->append(chunk, static_cast<size_t>(n));
    } else if (n == 0) {
      return std::nullopt;
    } else if (errno != EINTR) {
      return SystemFailure("read", path, errno);
    }
  }
}
