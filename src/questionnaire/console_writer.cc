/*
 * Writes all of a string to a descriptor, looping over partial writes and retrying on EINTR; false
 * on other errors.
 */
#include "questionnaire/console_writer.h"

#include <errno.h>
#include <unistd.h>

bool WriteAll(int fd, std::string_view text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}
