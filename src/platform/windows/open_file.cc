#include "platform/open_file.h"

#include <fcntl.h>
#include <io.h>

#include "platform/windows/wide.h"

int OpenForReading(const std::string& path) {
  return _wopen(Utf16(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
