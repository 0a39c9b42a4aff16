#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Runs `git ARGS...` to read something from the repository and returns what
// it printed on standard output, or nothing if git could not be found (on
// PATH, as for the commit) or started, or did not exit with status 0. git's
// standard input is the null device and its standard error is dropped: the
// caller decides what a missing answer means.
std::optional<std::string> GitOutput(const std::vector<std::string>& args);

// What git's configuration says of its cleanup of a message: commit.cleanup,
// core.commentChar and core.commentString, from one `git config -z
// --get-regexp`, in the order git reads them (see CleanupRulesFromGitConfig).
std::optional<std::string> GitCleanupConfig();

// The message of a commit object as `git cat-file commit` prints it: what
// follows its first blank line (empty if there is none).
std::string_view MessageOfCommitObject(std::string_view commit_object);

// HEAD's message, from `git cat-file commit HEAD`; nothing if there is no
// HEAD (or no repository, or no git).
std::optional<std::string> HeadMessage();
