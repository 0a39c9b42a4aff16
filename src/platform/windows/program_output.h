#pragma once

#include <optional>
#include <string>
#include <vector>

// Runs |program| (a path, as FindProgram found it) with |args| after argument
// zero, through ChildProcess (standard input the null device, standard error
// dropped), and returns what it printed on standard output if it exited with
// status 0; nothing if it could not be started or did not succeed. The
// Windows program's reads of git's answers, until Subprocess stands on the
// platform layer there.
std::optional<std::string> ProgramOutput(const std::string& program,
                                         const std::vector<std::string>& args);
