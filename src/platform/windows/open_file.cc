#include "platform/open_file.h"

// clang-format off
#include <windows.h>
// clang-format on
#include <errno.h>
#include <fcntl.h>
#include <io.h>

#include "platform/windows/wide.h"

int OpenForReading(const std::string& path) {
  std::wstring wide = Utf16(path);
  int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  // Windows opens no folder as a file and says "permission denied", which
  // sends the user looking at rights; what is wrong is that it is a folder.
  if (fd < 0 && errno == EACCES) {
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      errno = EISDIR;
  }
  return fd;
}
