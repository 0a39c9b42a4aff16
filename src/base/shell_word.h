#pragma once

#include <string>
#include <string_view>

// |path| as one word for a POSIX shell, quoted only when it needs it: for a
// command the user is told to run, which must work as printed.
std::string ShellWord(std::string_view path);
