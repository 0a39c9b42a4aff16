#pragma once

#include <string>

#include "base/commit_types.h"

// Lays the answers out as a commit message:
//   type(scope): subject\n\n
//   [body\n\n]
//   [BREAKING CHANGE: text\n\n]
//   [Closes fix text]            (no line feed after it)
// Answers go in as they are: no wrapping, escaping or change of case.
std::string GenerateCommit(const CommitAnswers& answers);
