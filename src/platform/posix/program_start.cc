#include "platform/program_start.h"

#include <stdlib.h>
#include <unistd.h>

void UseBinaryStandardStreams() {}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return "";
  std::string absolute = cwd;
  free(cwd);
  if (absolute.empty() || absolute.back() != '/') absolute += '/';
  absolute += path.substr(0, 2) == "./" ? path.substr(2) : path;
  return absolute;
}

std::string ProgramPathForRole(std::string_view argv0) { return std::string(argv0); }
