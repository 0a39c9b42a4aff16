#pragma once

#include <string>
#include <vector>

#include "commit/failure.h"

// Runs the program at |program| with |argv| (argument zero included) and this
// process's environment. Its standard input is the null device; its standard
// output and standard error share one pipe, gathered into |output| in the
// order it writes them. It inherits no other descriptor. Waits for it to end.
//
// Returns the program's exit status in |exit_status|. Failing to start it, or
// its being ended by a signal, is a failure.
MaybeFailure RunProgram(const std::string& program, const std::vector<std::string>& argv,
                        std::string* output, int* exit_status);
