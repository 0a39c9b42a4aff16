#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/commit_types.h"

// Lays the answers out as a commit message:
//   type(scope): subject\n\n
//   [body\n\n]
//   [BREAKING CHANGE: text\n\n]
//   [Closes fix text]            (no line feed after it)
// Answers go in as they are: no wrapping, escaping or change of case.
std::string GenerateCommit(const CommitAnswers& answers);

// GenerateCommit's inverse: the answers that |message|, laid out exactly as
// GenerateCommit lays them out, was made from. The type comes back by its
// name; the scope is what stands before the first "): " after its first byte. Where
// answers themselves hold a layout's marks (a body paragraph that begins
// "BREAKING CHANGE: ", say) there is more than one reading; the one given
// always lays out as |message| again. Nothing for a message not in the
// layout: another header, an empty scope or subject, a header of more than
// one line, a missing blank line.
std::optional<CommitAnswers> ParseCommit(std::string_view message);

// The same for a message as git stored it after `git commit -F`: the blank
// lines at its end cut to one line feed.
std::optional<CommitAnswers> ParseCommittedMessage(std::string_view message);
