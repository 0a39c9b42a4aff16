/*
 * Writes the program's text to a descriptor and keeps only its first failure, ignoring EPIPE.
 * failure() turns that error into a message that names the descriptor.
 */
#include "base/output.h"

#include <errno.h>
#include <unistd.h>

#include <string>

#include "base/write_all.h"

constinit Output standardOutput{STDOUT_FILENO};

bool Output::Write(std::string_view text) {
  // Cleared first, so a write that fails without setting errno is noted as EIO.
  errno = 0;
  if (WriteAll(fd_, text)) return true;
  NoteFailure(errno);
  return false;
}

void Output::NoteFailure(int error) {
  if (error != EPIPE && error_ == 0) error_ = error ? error : EIO;
}

MaybeFailure Output::failure() const {
  if (error_ == 0) return std::nullopt;
  std::string name = fd_ == STDOUT_FILENO ? "standard output" : "descriptor " + std::to_string(fd_);
  return SystemFailure("write", name, error_);
}
