#pragma once

#include <string>
#include <string_view>

#include "commit/failure.h"

// Commits |message| with git: writes it into a new file "git_commit_N" in the
// temporary directory, runs git on it, removes the file, then prints git's
// output (white space at both ends trimmed) and a line feed on standard output.
//
// A failure means git did not get to run to its end: the file could not be
// made or written, git was not found or could not start, or a signal ended
// it. Otherwise |git_status| holds git's exit status, whatever it is; git's
// own output has told the user what it means.
MaybeFailure GitCommit(std::string_view message, bool amend, bool sign, int* git_status);
