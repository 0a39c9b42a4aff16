#pragma once

#include <string>
#include <vector>

// The command line that CreateProcessW is to be given for |argv|, so that
// the child's C runtime splits it back into exactly |argv| (Windows hands a
// program one string; each program's runtime splits it, by the Microsoft C
// runtime's rules for nearly every one, git.exe's included). Each argument
// is quoted where it is empty or holds a space, a tab or a quote; inside,
// a quote is escaped by a backslash and the backslashes before a quote (or
// before the closing one) are doubled; other backslashes stay single, so
// that paths read as they are. Argument zero is the program's path, which
// cannot hold a quote: quoted, nothing escaped, as the runtime reads it.
// The line goes to the program itself, never through cmd.exe, whose rules
// are others (a .bat or .cmd is never started: platform/program_files.h).
std::wstring CommandLineOf(const std::vector<std::wstring>& argv);
