#pragma once

#include <string>
#include <string_view>

// |dir|/|name|, with one slash between them whether or not |dir| ends in one.
inline std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}
