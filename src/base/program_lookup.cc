#include "base/program_lookup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "base/path.h"

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
         faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

}  // namespace

MaybeFailure FindProgram(const std::string& name, const char* path_list, std::string* found) {
  std::string_view rest = path_list ? path_list : "";
  // An unset or empty PATH has no directories at all.
  bool more = !rest.empty();
  while (more) {
    size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    more = colon != std::string_view::npos;
    if (more) rest.remove_prefix(colon + 1);
    if (dir.empty()) dir = ".";

    std::string candidate = JoinPath(dir, name);
    if (!IsExecutableFile(candidate)) continue;
    if (dir.front() != '/')
      return Failure{"exec: \"" + name +
                     "\": cannot run executable found relative to current "
                     "directory"};
    *found = std::move(candidate);
    return std::nullopt;
  }
  return Failure{"exec: \"" + name + "\": executable file not found in $PATH"};
}
