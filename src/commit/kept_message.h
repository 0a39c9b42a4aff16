#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/failure.h"

// A message git refused (a pre-commit hook that failed, a missing signing
// key ...), kept in the repository's git directory so that nothing typed is
// lost: the next dialogue there offers its answers again, and it can be
// committed by hand with `git commit -e -F <file>`. There is one such file a
// repository (a worktree or a submodule has its own git directory); a
// later successful commit through tijiao removes it.

// The kept message's file in |git_dir|.
std::string KeptMessagePath(std::string_view git_dir);

// Keeps |message|, byte for byte, in |git_dir|: written into a new private
// file (mode 0600, created exclusively, so never through a planted link),
// which is then renamed over the kept file, replacing any older one whole.
MaybeFailure KeepMessage(std::string_view git_dir, std::string_view message);

// The message kept in |git_dir|, if there is one: a regular file, opened
// without following a symbolic link. Anything else, or a file that cannot
// be read, is as good as none.
std::optional<std::string> ReadKeptMessage(std::string_view git_dir);

// Removes the kept message from |git_dir|; none there is no failure.
MaybeFailure RemoveKeptMessage(std::string_view git_dir);
