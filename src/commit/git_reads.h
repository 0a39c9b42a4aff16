#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The reads the commit-msg check makes of git, apart from the rest of
// git_query.h so that they need no more of the system than starting git and
// reading its output: the Windows program has them before the rest.

// What git's configuration says of its cleanup of a message: commit.cleanup,
// core.commentChar and core.commentString, from one `git config -z
// --get-regexp`, in the order git reads them (see CleanupRulesFromGitConfig).
std::optional<std::string> GitCleanupConfig();

// The message of a commit object as `git cat-file commit` prints it: what
// follows its first blank line (empty if there is none).
std::string_view MessageOfCommitObject(std::string_view commit_object);

// HEAD's message, from `git cat-file commit HEAD`: its bytes as stored;
// nothing if there is no HEAD (or no repository, or no git).
std::optional<std::string> HeadMessage();

// The arguments of those two reads, after "git".
std::vector<std::string> GitCleanupConfigArguments();
std::vector<std::string> HeadCommitObjectArguments();
