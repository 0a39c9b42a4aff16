#pragma once

#include <string>

// Opens the file at |path| (UTF-8) for reading its bytes as they are, not
// handed to the programs this one starts. Returns the descriptor, or -1 with
// errno set. On Windows the C runtime would otherwise read in text mode,
// dropping each CR before a LF and stopping at the first Ctrl-Z, and take
// the path in the ANSI code page.
int OpenForReading(const std::string& path);
