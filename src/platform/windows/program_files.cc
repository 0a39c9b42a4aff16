#include "platform/program_files.h"

#include <stdlib.h>
// clang-format off
#include <windows.h>
// clang-format on

#include <algorithm>

#include "platform/windows/wide.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return text;
}

}  // namespace

char PathListSeparator() { return ';'; }

bool IsAbsoluteDir(std::string_view dir) {
  if (dir.size() >= 2 && IsSeparator(dir[0]) && IsSeparator(dir[1])) return true;  // \\server
  return dir.size() >= 3 && ((dir[0] | 0x20) >= 'a' && (dir[0] | 0x20) <= 'z') && dir[1] == ':' &&
         IsSeparator(dir[2]);
}

std::vector<std::string> ProgramFileNames(const std::string& name) {
  const char* given = getenv("PATHEXT");
  std::string_view rest = given && *given ? given : ".COM;.EXE;.BAT;.CMD";
  std::vector<std::string> names;
  while (!rest.empty()) {
    size_t semicolon = rest.find(';');
    std::string ending = Lower(std::string(rest.substr(0, semicolon)));
    rest.remove_prefix(semicolon == std::string_view::npos ? rest.size() : semicolon + 1);
    if (ending != ".com" && ending != ".exe") continue;
    // A name that carries the ending already ("git.exe") is taken as it is.
    if (name.size() > ending.size() && Lower(name.substr(name.size() - ending.size())) == ending)
      return {name};
    std::string candidate = name + ending;
    if (std::find(names.begin(), names.end(), candidate) == names.end()) names.push_back(candidate);
  }
  if (names.empty()) names.push_back(name + ".exe");  // a PATHEXT without either
  return names;
}

bool IsExecutableFile(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Utf16(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
