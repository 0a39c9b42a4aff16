#include "platform/program_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

char PathListSeparator() { return ':'; }

bool IsAbsoluteDir(std::string_view dir) { return !dir.empty() && dir.front() == '/'; }

std::vector<std::string> ProgramFileNames(const std::string& name) { return {name}; }

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
         faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}
