#pragma once

#include <sys/stat.h>

#include <string>

#include "base/failure.h"

// Reads |fd| to its end, appending what it gives to |content| and going on
// after interrupted reads. Returns 0, or the errno of the read that failed
// (what was read before it is kept).
int ReadToEnd(int fd, std::string* content);

// Reads all of the file at |path| into |content| (appended), going on after
// interrupted reads; |info| gets what fstat() says of it (its type, its
// mode). A failure names the call, the path and the reason.
MaybeFailure ReadWholeFile(const char* path, std::string* content, struct stat* info);
