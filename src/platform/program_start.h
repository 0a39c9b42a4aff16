#pragma once

#include <string>
#include <string_view>

// What a run asks of the system as it starts, and what a hook asks of it
// that differs between Linux and Windows.

// Standard input, output and error carry bytes as they are. On Linux they
// always do; the Windows C runtime opens them in text mode, which writes each
// "\n" as "\r\n" and reads "\r\n" back as "\n", so the reports and the
// messages would not be the bytes the Linux program writes.
void UseBinaryStandardStreams();

// |path| made absolute against the working directory, for a message that
// names a file the user can go back to; empty if that cannot be found out.
// On Linux a path not starting with "/" is joined to getcwd()'s answer
// (a leading "./" dropped). On Windows GetFullPathNameW decides, in UTF-16
// (getcwd() answers in the ANSI code page): "\\x" on the current drive,
// "C:x" on that drive's current directory, "/" and "\\" both separators.
std::string AbsolutePath(const std::string& path);

// Argument zero in the form the program's roles are named in: on Linux as
// it is; on Windows with each "\" as "/" and a last ".exe" (in any case)
// dropped, since C:\hooks\commit-msg.exe is the program named commit-msg.
std::string ProgramPathForRole(std::string_view argv0);
