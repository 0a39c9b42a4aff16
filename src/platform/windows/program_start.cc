#include "platform/program_start.h"

// clang-format off
#include <windows.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include "platform/windows/wide.h"

void UseBinaryStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) (void)_setmode(fd, _O_BINARY);  // -1 where fd is not open
}

std::string AbsolutePath(const std::string& path) {
  std::wstring wide = Utf16(path);
  if (wide.empty()) return "";
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return "";
  std::wstring full(size, L'\0');
  DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return "";
  full.resize(length);
  return Utf8(full);
}

std::string ProgramPathForRole(std::string_view argv0) {
  std::string path(argv0);
  for (char& c : path)
    if (c == '\\') c = '/';
  size_t name = path.rfind('/') + 1;  // npos + 1 == 0
  if (path.size() - name > 4) {
    std::string ending = path.substr(path.size() - 4);
    for (char& c : ending)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (ending == ".exe") path.resize(path.size() - 4);
  }
  return path;
}
