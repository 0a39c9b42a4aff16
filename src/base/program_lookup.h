#pragma once

#include <string>

#include "base/failure.h"

// Finds |name| in the directories of |path_list| (a PATH value, null meaning
// unset): the first directory, in order, holding a file of that name that is
// not a directory and that this process may execute. An empty entry stands for
// the current directory. A program found through a relative directory is not
// taken: running it would depend on where the user happens to be.
// On Windows the directories are separated by ';', the current directory is
// not looked in unless PATH names it (and then refused, as above), and a
// program is a file named |name| with one of PATHEXT's endings .com or .exe
// (platform/program_files.h).
MaybeFailure FindProgram(const std::string& name, const char* path_list, std::string* found);
