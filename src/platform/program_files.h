#pragma once

#include <string>
#include <string_view>
#include <vector>

// How PATH names the programs that may be run: what FindProgram (base)
// asks of the system.

// The character between PATH's directories: ':' on Linux, ';' on Windows.
char PathListSeparator();

// Whether |dir| names the same folder wherever the current directory is:
// "/..." on Linux; "X:\...", "X:/..." or "\\server\..." on Windows ("X:..."
// without a separator is relative to that drive's current directory).
bool IsAbsoluteDir(std::string_view dir);

// The file names under which a program |name| is looked for in each
// directory: on Linux |name| itself. On Windows |name| followed by each of
// PATHEXT's endings that the system starts as a program of its own (.com,
// .exe), in PATHEXT's order; never .bat or .cmd, which CreateProcess hands
// to cmd.exe, whose own rules for reading a command line an argument
// could change.
std::vector<std::string> ProgramFileNames(const std::string& name);

// Whether |path| is a file (not a folder) that this process may run.
bool IsExecutableFile(const std::string& path);
