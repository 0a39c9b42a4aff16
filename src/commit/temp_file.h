#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

#include "commit/failure.h"

// A file that must not outlive the run. From the moment it exists until
// RemoveTempFile, SIGINT, SIGTERM, SIGHUP and SIGQUIT remove it and then end
// the process by the same signal, as if nothing had caught it.
struct TempFile {
  int fd = -1;
  std::string path;
};

// How many names CreateTempFile tries before it gives up.
inline constexpr int kTempNameTries = 10000;

// Where temporary files go: $TMPDIR, or /tmp when it is unset or empty.
std::string TempDir();

// A random 32-bit number from the system's random source.
uint32_t RandomName();

// Creates |dir|/|prefix|N, N a decimal number from |next_random|, exclusively,
// read-write, mode 0600, close-on-exec. A name that is taken makes it draw
// again, up to kTempNameTries names. On success |file| holds the open file and
// it is registered for removal.
MaybeFailure CreateTempFile(std::string_view dir, std::string_view prefix,
                            uint32_t (*next_random)(), TempFile* file);

// Closes the file, then removes it by its path, and takes it off the
// register. Safe to call on a TempFile that holds nothing.
MaybeFailure RemoveTempFile(TempFile* file);
