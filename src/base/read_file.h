#pragma once

#include <sys/stat.h>

#include <string>

#include "base/failure.h"

// Reads all of the file at |path| into |content| (appended), going on after
// interrupted reads; |info| gets what fstat() says of it (its type, its
// mode). A failure names the call, the path and the reason.
MaybeFailure ReadWholeFile(const char* path, std::string* content, struct stat* info);
