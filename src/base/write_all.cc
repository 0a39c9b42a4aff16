#include "base/write_all.h"

#include <errno.h>
#include <unistd.h>

#include "platform/descriptors.h"

bool WriteAll(int fd, std::string_view text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        int error = WaitUntilWritable(fd);
        if (error == 0) continue;
        errno = error;
      }
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}
