#pragma once

#include <stdint.h>

#include <string>

#include "platform/signal_state.h"

// The system's side of a private temporary file: made where nothing is,
// readable and writable by this user alone, kept from the programs this one
// starts (they open it by its name, as git opens a message file), and put in
// its place whole. Each returns 0 or an errno value (on Windows, the nearest
// errno value to the system's error), so that one message text serves both.

// Creates |path|, which must not exist yet, for reading and writing. Returns
// its descriptor, or -1 with errno set (EEXIST: the name is taken).
int CreatePrivateFile(const std::string& path);

// Removes |path|. ENOENT: nothing was there.
int RemoveFile(const std::string& path);

// Flushes what was written to |fd| to the disk.
int SyncFile(int fd);

// Renames |from| over |to|, replacing whatever |to| is, in one step.
int RenameOver(const std::string& from, const std::string& to);

// Gives |from| the name |to|, which must not be taken: a file there is never
// replaced (EEXIST). Where the file system cannot rename that way, a second
// name is made and the first removed.
int PlaceFileNew(const std::string& from, const std::string& to);

// A random 32-bit number from the system's random source; false if it gave
// none.
bool SystemRandom(uint32_t* value);

// Where temporary files go when the environment names no place.
std::string DefaultTempDir();

// While a file is written: a file-size limit (RLIMIT_FSIZE) would end the
// process by SIGXFSZ in the middle of the write; ignored, the limit comes
// back as the write's failure (EFBIG). Windows has neither. Each returns 0
// or an errno value.
int IgnoreFileSizeSignal(SavedSignal* saved);
int RestoreFileSizeSignal(const SavedSignal& saved);
