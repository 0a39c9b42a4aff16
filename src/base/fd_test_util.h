#pragma once

// Helpers for tests that drive code reading and writing descriptors.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "base/write_all.h"

// An in-memory file holding |content|, positioned at its start.
inline int MemFdWith(std::string_view content) {
  int fd = memfd_create("test", MFD_CLOEXEC);
  if (fd < 0) {
    // Linux before 3.17 has no memfd_create: a temporary file, gone from
    // its directory at once, serves as well.
    const char* dir = getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/tijiao-test-XXXXXX";
    fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) unlink(path.c_str());
  }
  // A test that gets less than it wrote fails on what it reads back.
  (void)WriteAll(fd, content);
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// Everything written to the in-memory file |fd| so far.
inline std::string ContentOf(int fd) {
  std::string content;
  char chunk[4096];
  off_t offset = 0;
  ssize_t n;
  while ((n = pread(fd, chunk, sizeof chunk, offset)) > 0) {
    content.append(chunk, static_cast<size_t>(n));
    offset += n;
  }
  return content;
}
