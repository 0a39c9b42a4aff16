#include "base/read_file.h"

#include <errno.h>
#include <unistd.h>

#include "base/unique_fd.h"
#include "platform/open_file.h"

int ReadToEnd(int fd, std::string* content) {
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) {
      content->append(chunk, static_cast<size_t>(n));
    } else if (n == 0) {
      return 0;
    } else if (errno != EINTR) {
      return errno;
    }
  }
}

MaybeFailure ReadWholeFile(const char* path, std::string* content, struct stat* info) {
  UniqueFd fd(OpenForReading(path));
  if (!fd.valid()) return SystemFailure("open", path, errno);
  if (fstat(fd.get(), info) != 0) return SystemFailure("stat", path, errno);
  if (int error = ReadToEnd(fd.get(), content)) return SystemFailure("read", path, error);
  return std::nullopt;
}
