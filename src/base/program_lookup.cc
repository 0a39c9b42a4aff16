#include "base/program_lookup.h"

#include <string_view>

#include "base/path.h"
#include "platform/program_files.h"

MaybeFailure FindProgram(const std::string& name, const char* path_list, std::string* found) {
  std::string_view rest = path_list ? path_list : "";
  // An unset or empty PATH has no directories at all.
  bool more = !rest.empty();
  while (more) {
    size_t colon = rest.find(PathListSeparator());
    std::string_view dir = rest.substr(0, colon);
    more = colon != std::string_view::npos;
    if (more) rest.remove_prefix(colon + 1);
    if (dir.empty()) dir = ".";

    for (const std::string& file_name : ProgramFileNames(name)) {
      std::string candidate = JoinPath(dir, file_name);
      if (!IsExecutableFile(candidate)) continue;
      if (!IsAbsoluteDir(dir))
        return Failure{"exec: \"" + name +
                       "\": cannot run executable found relative to current "
                       "directory"};
      *found = std::move(candidate);
      return std::nullopt;
    }
  }
  return Failure{"exec: \"" + name + "\": executable file not found in $PATH"};
}
