#include "platform/open_file.h"

#include <fcntl.h>

int OpenForReading(const std::string& path) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }
