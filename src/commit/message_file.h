#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/failure.h"

// The message file git hands its prepare-commit-msg hook, rewritten with
// a composed message on top.

// Writes |old_content| (what git wrote into the file at |path|) after
// |message| into a new file beside it, with the file's |mode|, which then
// takes the file's place: the file is whole either way. A message that
// ends without a line feed gets one, so that git's text starts a line of
// its own.
MaybeFailure WriteOnTop(const std::string& path, std::string_view message,
                        std::string_view old_content, mode_t mode);

// WriteOnTop with the signals that end a run (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) held meanwhile, so that none leaves the new file behind; one
// that came is returned in |signal| (else 0), for the caller to end by.
MaybeFailure PutOnTop(const std::string& path, std::string_view message,
                      std::string_view old_content, mode_t mode, int* signal);
