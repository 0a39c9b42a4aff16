#include "platform/descriptors.h"

#include <errno.h>
#include <poll.h>

int WaitUntilWritable(int fd) {
  struct pollfd ready = {fd, POLLOUT, 0};
  return poll(&ready, 1, -1) >= 0 || errno == EINTR ? 0 : errno;
}
