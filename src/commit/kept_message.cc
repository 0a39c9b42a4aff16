#include "commit/kept_message.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/path.h"
#include "base/read_file.h"
#include "base/trace.h"
#include "base/unique_fd.h"
#include "commit/temp_file.h"

namespace {
// Named as git names its own message files there (COMMIT_EDITMSG).
constexpr std::string_view kKeptMessageName = "TIJIAO_KEPT_MSG";
}  // namespace

std::string KeptMessagePath(std::string_view git_dir) {
  return JoinPath(git_dir, kKeptMessageName);
}

MaybeFailure KeepMessage(std::string_view git_dir, std::string_view message) {
  TempFile file;
  if (MaybeFailure created =
          CreateTempFile(git_dir, std::string(kKeptMessageName) + ".", RandomName, &file))
    return created;
  if (MaybeFailure written = WriteContent(file, message)) return written;
  // rename() replaces a link at the name itself, never what it points to.
  return file.Replace(KeptMessagePath(git_dir));
}

std::optional<std::string> ReadKeptMessage(std::string_view git_dir) {
  std::string path = KeptMessagePath(git_dir);
  // O_NONBLOCK: a FIFO planted there must not hold the dialogue up.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) {
    int error = errno;
    if (Tracing())
      TraceLine() << "kept message " << Quoted{path} << ": "
                  << (error == ENOENT ? "none" : "not read: ")
                  << (error == ENOENT ? "" : strerror(error));
    return std::nullopt;
  }
  struct stat info;
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    if (Tracing())
      TraceLine() << "kept message " << Quoted{path} << ": not a regular file, not read";
    return std::nullopt;
  }
  std::string content;
  if (int error = ReadToEnd(fd.get(), &content)) {
    if (Tracing())
      TraceLine() << "kept message " << Quoted{path} << ": not read: " << strerror(error);
    return std::nullopt;
  }
  return content;
}

MaybeFailure RemoveKeptMessage(std::string_view git_dir) {
  std::string path = KeptMessagePath(git_dir);
  int removed = unlink(path.c_str());
  int error = errno;
  if (Tracing())
    TraceLine() << "kept message " << Quoted{path} << ": "
                << (removed == 0      ? "removed"
                    : error == ENOENT ? "none to remove"
                                      : "not removed: ")
                << (removed != 0 && error != ENOENT ? strerror(error) : "");
  if (removed != 0 && error != ENOENT) return SystemFailure("remove", path, error);
  return std::nullopt;
}
